// A writer of W2D opcode streams for tests: the header, single-byte opcodes with their operands, extended ASCII and
// binary opcodes, and LZ and zlib blocks (over a dictionary of the test's choosing).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <zlib.h>

namespace w2dtest {

class W2DWriter {
public:
  explicit W2DWriter(std::string_view AHeader = "(W2D V06.00)") : Bytes(AHeader) {}

  W2DWriter& Raw(std::string_view AText)
  {
    Bytes += AText;
    return *this;
  }
  W2DWriter& Byte(int AValue)
  {
    Bytes += static_cast<char>(AValue & 0xFF);
    return *this;
  }
  W2DWriter& Word(int AValue) { return Byte(AValue).Byte(AValue >> 8); }
  W2DWriter& Int32(int32_t AValue) { return Word(AValue & 0xFFFF).Word(static_cast<uint32_t>(AValue) >> 16); }
  // A count as the parser reads it: 1 to 255 in a byte, more as 0 and a word of the count less 256.
  W2DWriter& Count(int AValue) { return AValue >= 1 && AValue <= 255 ? Byte(AValue) : Byte(0).Word(AValue - 256); }
  W2DWriter& Point32(int32_t ADx, int32_t ADy) { return Int32(ADx).Int32(ADy); }
  W2DWriter& Point16(int16_t ADx, int16_t ADy) { return Word(ADx).Word(ADy); }
  // A relative 32-bit line.
  W2DWriter& Line32(int32_t ADx1, int32_t ADy1, int32_t ADx2, int32_t ADy2)
  {
    return Raw("l").Point32(ADx1, ADy1).Point32(ADx2, ADy2);
  }
  // An extended binary opcode: "{", the size (opcode, data and "}"), the opcode, the data, "}".
  W2DWriter& ExtBinary(int AOpcode, std::string_view AData)
  {
    Raw("{").Int32(static_cast<int32_t>(AData.size() + 3)).Word(AOpcode).Raw(AData);
    return Raw("}");
  }
  // The binary colour map: entries (red, green, blue, alpha) written blue first.
  W2DWriter& BinaryColorMap(std::span<const uint32_t> ARgba)
  {
    std::string data(1, static_cast<char>(ARgba.size() & 0xFF));
    for (uint32_t c : ARgba) {
      data += static_cast<char>(c >> 8 & 0xFF);
      data += static_cast<char>(c >> 16 & 0xFF);
      data += static_cast<char>(c >> 24 & 0xFF);
      data += static_cast<char>(c & 0xFF);
    }
    Raw("{").Int32(static_cast<int32_t>(data.size() + 3)).Word(1).Raw(data);
    return Raw("}");
  }
  // A zlib block of AInner (with a preset dictionary when ADictionary is not empty).
  W2DWriter& ZlibBlock(std::string_view AInner, std::span<const uint8_t> ADictionary = {})
  {
    const std::string packed = Deflate(AInner, ADictionary);
    Raw("{").Int32(static_cast<int32_t>(packed.size() + 3)).Word(0x11).Raw(packed);
    return Raw("}");
  }
  // An LZ block of AInner whose references may reach into ADictionary (a match code of n copies n + 3 bytes; this
  // encoder makes matches of 4 bytes or more).
  W2DWriter& LZBlock(std::string_view AInner, std::span<const uint8_t> ADictionary = {})
  {
    const std::string packed = LZ(AInner, ADictionary);
    Raw("{").Int32(static_cast<int32_t>(packed.size() + 3)).Word(0x10).Raw(packed);
    return Raw("}");
  }

  static std::string Deflate(std::string_view AData, std::span<const uint8_t> ADictionary)
  {
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    if (!ADictionary.empty() &&
        deflateSetDictionary(&zs, ADictionary.data(), static_cast<uInt>(ADictionary.size())) != Z_OK)
      throw std::runtime_error("deflateSetDictionary");
    std::string out(deflateBound(&zs, static_cast<uLong>(AData.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
    zs.avail_in = static_cast<uInt>(AData.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
  }

  // Greedy LZ over the history (the dictionary, then the data): the longest match of 4 to 273 bytes within 65,536
  // bytes back and no longer than its distance, found along hash chains of 4-byte prefixes, else a literal.
  static std::string LZ(std::string_view AData, std::span<const uint8_t> ADictionary)
  {
    std::string history(ADictionary.begin(), ADictionary.end());
    const size_t base = history.size();
    history += AData;
    std::string out, literal;
    const auto emit = [&out, &literal](size_t AMatch, size_t ADistance) {
      const size_t lit = literal.size();
      const int litCode = lit >= 15 ? 15 : static_cast<int>(lit);
      const int matchCode = AMatch == 0 ? 0 : (AMatch - 3 >= 15 ? 15 : static_cast<int>(AMatch - 3));
      out += static_cast<char>(litCode | matchCode << 4);
      if (litCode == 15) out += static_cast<char>(lit - 15);
      out += literal;
      literal.clear();
      if (AMatch == 0) return;
      if (matchCode == 15) out += static_cast<char>(AMatch - 3 - 15);
      out += static_cast<char>((ADistance - 1) & 0xFF);
      out += static_cast<char>((ADistance - 1) >> 8 & 0xFF);
    };
    std::unordered_map<uint32_t, size_t> head;
    std::vector<size_t> previous(history.size(), SIZE_MAX);
    const auto key = [&history](size_t APos) {
      uint32_t k;
      std::memcpy(&k, history.data() + APos, 4);
      return k;
    };
    const auto insert = [&](size_t APos) {
      if (APos + 4 > history.size()) return;
      const auto [it, fresh] = head.try_emplace(key(APos), APos);
      if (!fresh) {
        previous[APos] = it->second;
        it->second = APos;
      }
    };
    for (size_t pos = 0; pos < base; ++pos) insert(pos);
    size_t pos = base;
    while (pos < history.size()) {
      size_t bestLength = 0, bestDistance = 0;
      if (pos + 4 <= history.size()) {
        const auto it = head.find(key(pos));
        size_t start = it == head.end() ? SIZE_MAX : it->second;
        for (int steps = 0; start != SIZE_MAX && pos - start <= 65536 && steps < 256; ++steps) {
          size_t length = 0;
          // No match overlaps its own end (how such a copy reads is not settled).
          while (length < 273 && length < pos - start && pos + length < history.size() &&
                 history[start + length] == history[pos + length])
            ++length;
          if (length > bestLength) {
            bestLength = length;
            bestDistance = pos - start;
          }
          start = previous[start];
        }
      }
      if (bestLength >= 4) {
        emit(bestLength, bestDistance);
        for (size_t end = pos + bestLength; pos < end; ++pos) insert(pos);
      } else {
        insert(pos);
        literal += history[pos++];
        if (literal.size() == 270) emit(0, 0);
      }
    }
    if (!literal.empty()) emit(0, 0);
    out += '\0';
    return out;
  }

  std::string Bytes;
};

}  // namespace w2dtest
