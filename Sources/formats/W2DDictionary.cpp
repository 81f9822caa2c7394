// The W2D format's standard compression dictionary: LZ blocks start their history with all of it, zlib blocks take
// all but its last 2,047 bytes as their preset dictionary.
//
// Its 13,523 bytes are data/w2d/dictionary.bin (provenance in data/README.md), turned into the array's initialiser by
// the build (W2DDictionaryBytes.inc, generated from the file).
#include <cstdint>

#include "formats/W2DParser.h"

namespace {

constexpr uint8_t kvW2DDictionary[] = {
#include "formats/W2DDictionaryBytes.inc"
};

static_assert(sizeof kvW2DDictionary == kvW2DDictionarySize, "data/w2d/dictionary.bin is not the W2D dictionary");

}  // namespace

std::span<const uint8_t> W2DCompressionDictionary() { return {kvW2DDictionary, sizeof kvW2DDictionary}; }
