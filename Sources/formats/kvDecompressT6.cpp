// ITU-T T.6 (Group 4) decoding of CGM tiles, with the uncompressed mode of ITU-T T.4. The mode codes and the white
// and black run-length codes (terminating codes 0 to 63, make-up codes 64 to 1728, and the extended make-up codes
// 1792 to 2560 both colours share) are those of the two recommendations.
#include <algorithm>
#include <array>
#include <span>

#include "formats/kvDecompress.h"

namespace {

struct TT6Code {
  const char* Bits;
  int Value;
};

constexpr TT6Code WhiteCodes[] = {
    {"00110101", 0},       {"000111", 1},        {"0111", 2},          {"1000", 3},          {"1011", 4},
    {"1100", 5},           {"1110", 6},          {"1111", 7},          {"10011", 8},         {"10100", 9},
    {"00111", 10},         {"01000", 11},        {"001000", 12},       {"000011", 13},       {"110100", 14},
    {"110101", 15},        {"101010", 16},       {"101011", 17},       {"0100111", 18},      {"0001100", 19},
    {"0001000", 20},       {"0010111", 21},      {"0000011", 22},      {"0000100", 23},      {"0101000", 24},
    {"0101011", 25},       {"0010011", 26},      {"0100100", 27},      {"0011000", 28},      {"00000010", 29},
    {"00000011", 30},      {"00011010", 31},     {"00011011", 32},     {"00010010", 33},     {"00010011", 34},
    {"00010100", 35},      {"00010101", 36},     {"00010110", 37},     {"00010111", 38},     {"00101000", 39},
    {"00101001", 40},      {"00101010", 41},     {"00101011", 42},     {"00101100", 43},     {"00101101", 44},
    {"00000100", 45},      {"00000101", 46},     {"00001010", 47},     {"00001011", 48},     {"01010010", 49},
    {"01010011", 50},      {"01010100", 51},     {"01010101", 52},     {"00100100", 53},     {"00100101", 54},
    {"01011000", 55},      {"01011001", 56},     {"01011010", 57},     {"01011011", 58},     {"01001010", 59},
    {"01001011", 60},      {"00110010", 61},     {"00110011", 62},     {"00110100", 63},
    // Make-up codes.
    {"11011", 64},         {"10010", 128},       {"010111", 192},      {"0110111", 256},     {"00110110", 320},
    {"00110111", 384},     {"01100100", 448},    {"01100101", 512},    {"01101000", 576},    {"01100111", 640},
    {"011001100", 704},    {"011001101", 768},   {"011010010", 832},   {"011010011", 896},   {"011010100", 960},
    {"011010101", 1024},   {"011010110", 1088},  {"011010111", 1152},  {"011011000", 1216},  {"011011001", 1280},
    {"011011010", 1344},   {"011011011", 1408},  {"010011000", 1472},  {"010011001", 1536},  {"010011010", 1600},
    {"011000", 1664},      {"010011011", 1728},
};

constexpr TT6Code BlackCodes[] = {
    {"0000110111", 0},     {"010", 1},           {"11", 2},            {"10", 3},            {"011", 4},
    {"0011", 5},           {"0010", 6},          {"00011", 7},         {"000101", 8},        {"000100", 9},
    {"0000100", 10},       {"0000101", 11},      {"0000111", 12},      {"00000100", 13},     {"00000111", 14},
    {"000011000", 15},     {"0000010111", 16},   {"0000011000", 17},   {"0000001000", 18},   {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},  {"00000110111", 22},  {"00000101000", 23},  {"00000010111", 24},
    {"00000011000", 25},   {"000011001010", 26}, {"000011001011", 27}, {"000011001100", 28}, {"000011001101", 29},
    {"000001101000", 30},  {"000001101001", 31}, {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34},
    {"000011010011", 35},  {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43}, {"000001010100", 44},
    {"000001010101", 45},  {"000001010110", 46}, {"000001010111", 47}, {"000001100100", 48}, {"000001100101", 49},
    {"000001010010", 50},  {"000001010011", 51}, {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54},
    {"000000100111", 55},  {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
    // Make-up codes.
    {"0000001111", 64},    {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576},  {"0000001001010", 640},  {"0000001001011", 704},  {"0000001001100", 768},
    {"0000001001101", 832},  {"0000001110010", 896},  {"0000001110011", 960},  {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// The extended make-up codes of both colours.
constexpr TT6Code ExtendedMakeUpCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

enum TT6Mode : uint8_t { mdPass, mdHorizontal, mdV0, mdVR1, mdVR2, mdVR3, mdVL1, mdVL2, mdVL3, mdExtension, mdEOL };

constexpr TT6Code ModeCodes[] = {
    {"0001", mdPass},     {"001", mdHorizontal},  {"1", mdV0},          {"011", mdVR1},
    {"000011", mdVR2},    {"0000011", mdVR3},     {"010", mdVL1},       {"000010", mdVL2},
    {"0000010", mdVL3},   {"0000001", mdExtension}, {"000000000001", mdEOL},
};

// Codes are at most 13 bits long: a table over 13 bits of look-ahead answers the code that starts them.
constexpr int kLookBits = 13;

struct TT6Entry {
  uint8_t Length = 0;  // 0: no code starts with these bits
  int16_t Value = 0;
};

using TT6Table = std::array<TT6Entry, 1u << kLookBits>;

void AddCodes(TT6Table& ATable, std::span<const TT6Code> ACodes)
{
  for (const TT6Code& code : ACodes) {
    int length = 0;
    uint32_t bits = 0;
    for (const char* c = code.Bits; *c; ++c, ++length) bits = (bits << 1) | (*c == '1' ? 1u : 0u);
    const uint32_t first = bits << (kLookBits - length);
    const uint32_t count = 1u << (kLookBits - length);
    for (uint32_t i = 0; i < count; ++i) ATable[first + i] = {static_cast<uint8_t>(length), static_cast<int16_t>(code.Value)};
  }
}

struct TT6Tables {
  TT6Table White, Black, Mode;
  TT6Tables()
  {
    AddCodes(White, WhiteCodes);
    AddCodes(White, ExtendedMakeUpCodes);
    AddCodes(Black, BlackCodes);
    AddCodes(Black, ExtendedMakeUpCodes);
    AddCodes(Mode, ModeCodes);
  }
};

const TT6Tables& Tables()
{
  static const TT6Tables tables;
  return tables;
}

// The longest run a row can take: longer sums are cut here (the row ends at its length anyway).
constexpr int64_t kMaxRunSum = int64_t{1} << 40;

class TT6Decoder {
public:
  TT6Decoder(TkvCustomMemoryStream& AReader, const std::vector<uint8_t>& AReference, int AWidth)
      : FReader(AReader), FReference(AReference), FWidth(AWidth)
  {
  }

  // The code the next bits start with; length 0 when none does (nothing is taken then).
  TT6Entry Read(const TT6Table& ATable)
  {
    const TT6Entry entry = ATable[FReader.GetBits(kLookBits)];
    if (entry.Length > 0) FReader.SeekBits(entry.Length);
    return entry;
  }

  // A run length: make-up codes, then one terminating code; -1 when the codes do not make one.
  int64_t ReadRun(uint8_t AColor)
  {
    const TT6Table& table = AColor == 0 ? Tables().White : Tables().Black;
    int64_t sum = 0;
    for (;;) {
      if (FReader.IsEndCommand()) return -1;
      const TT6Entry entry = Read(table);
      if (entry.Length == 0) return -1;
      sum = std::min(sum + entry.Value, kMaxRunSum);
      if (entry.Value < 64) return sum;
    }
  }

  // The reference row's colour at X: white left of the row; right of it the opposite of the last pixel.
  uint8_t Reference(int64_t AX) const
  {
    if (AX < 0) return 0;
    if (AX >= FWidth) return FReference[FWidth - 1] == 0 ? 1 : 0;
    return FReference[AX];
  }

  // b1: the first position right of A0 where the reference row changes from AColor to the other colour; the row's
  // length when there is none.
  int64_t FindB1(int64_t A0, uint8_t AColor) const
  {
    for (int64_t x = std::max<int64_t>(A0 + 1, 0); x < FWidth; ++x)
      if (Reference(x - 1) == AColor && Reference(x) != AColor) return x;
    return FWidth;
  }

  // b2: the next change of the reference row after b1.
  int64_t FindB2(int64_t A0, uint8_t AColor) const
  {
    const int64_t b1 = FindB1(A0, AColor);
    for (int64_t x = b1 + 1; x < FWidth; ++x)
      if (Reference(x) != Reference(x - 1)) return x;
    return FWidth;
  }

private:
  TkvCustomMemoryStream& FReader;
  const std::vector<uint8_t>& FReference;
  int64_t FWidth;
};

}  // namespace

bool TkvDecompressor::DecodeT6()
{
  const int width = FOneLen.x;
  if (width <= 0 || width > kvMaxDecompressRow) return false;
  FUseBuffer = true;
  FDrawRow.assign(static_cast<size_t>(width), 0);
  FScanRow = FDrawRow;
  FReader->BeginReadBits();

  int64_t a0 = -1;
  uint8_t color = 0;
  const auto colorOf = [this](uint8_t AIndex) { return AIndex == 0 ? FColors[0] : FColors[1]; };
  const auto rowEnd = [&] {
    a0 = -1;
    color = 0;
    NextRow();
  };
  // Draws from a0 up to ATarget in AColor; true when that ended the row.
  const auto run = [&](int64_t ATarget, uint8_t AColor) {
    const int64_t from = std::max<int64_t>(a0, 0);
    const int64_t to = std::clamp<int64_t>(ATarget, from, width);
    DrawRun(from, to - from, colorOf(AColor), AColor);
    a0 = to;
    if (a0 < width) return false;
    rowEnd();
    return true;
  };
  // One pixel of the uncompressed mode: a row that fills up continues on the next one.
  const auto pixel = [&](uint8_t AColor) { run(std::max<int64_t>(a0, 0) + 1, AColor); };

  // The reference row is read through the decoder; swapping rows in NextRow keeps the reference valid.
  bool going = true;
  while (going && !FReader->IsEndCommand()) {
    TT6Decoder decoder(*FReader, FScanRow, width);
    const TT6Entry mode = decoder.Read(Tables().Mode);
    if (mode.Length == 0) break;
    switch (mode.Value) {
      case mdPass:
        run(decoder.FindB2(a0, color), color);
        break;
      case mdHorizontal: {
        const int64_t first = decoder.ReadRun(color);
        const int64_t second = first < 0 ? -1 : decoder.ReadRun(color ^ 1);
        if (second < 0) {
          going = false;
          break;
        }
        const int64_t start = std::max<int64_t>(a0, 0);
        if (!run(start + first, color)) run(start + first + second, color ^ 1);
        break;
      }
      case mdV0:
      case mdVR1:
      case mdVR2:
      case mdVR3:
      case mdVL1:
      case mdVL2:
      case mdVL3: {
        static constexpr int kShift[] = {0, 1, 2, 3, -1, -2, -3};
        const int64_t a1 = decoder.FindB1(a0, color) + kShift[mode.Value - mdV0];
        if (!run(a1, color)) color ^= 1;
        break;
      }
      case mdExtension: {
        if (FReader->ReadBits(3) != 7) {
          going = false;
          break;
        }
        // Uncompressed mode: the count of zeros before the first one bit says what follows.
        for (;;) {
          if (FReader->IsEndCommand()) {
            going = false;
            break;
          }
          const uint32_t ahead = FReader->GetBits(12);
          int zeros = 0;
          while (zeros < 12 && !(ahead & (0x800u >> zeros))) ++zeros;
          if (zeros <= 4) {
            // Up to four white pixels and one black one.
            FReader->SeekBits(zeros + 1);
            for (int i = 0; i < zeros; ++i) pixel(0);
            pixel(1);
          } else if (zeros == 5) {
            FReader->SeekBits(6);
            for (int i = 0; i < 5; ++i) pixel(0);
          } else if (zeros <= 10) {
            // Exit: zero to four white pixels, then the colour coding resumes with.
            FReader->SeekBits(zeros + 1);
            for (int i = 0; i < zeros - 6; ++i) pixel(0);
            color = static_cast<uint8_t>(FReader->ReadBits(1));
            break;
          } else {
            going = false;
            break;
          }
        }
        break;
      }
      default:
        // End of line, or an extension the decoder does not know: the tile ends.
        going = false;
        break;
    }
  }
  FReader->EndReadBits();
  return true;
}
