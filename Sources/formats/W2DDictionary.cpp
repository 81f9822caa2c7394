// The W2D format's standard compression dictionary: LZ blocks start their history with all of it, zlib blocks take
// all but its last 2,047 bytes as their preset dictionary.
//
// Its bytes are not part of this build, so the array is empty: a block that needs the dictionary (an LZ reference
// into it, a zlib block asking for a preset dictionary) ends its load with ECmndError naming the missing dictionary.
// The 13,523 bytes drop in here unchanged.
#include <array>

#include "formats/W2DParser.h"

namespace {

constexpr std::array<uint8_t, 0> kvW2DDictionary{};

}  // namespace

std::span<const uint8_t> W2DCompressionDictionary() { return {kvW2DDictionary.data(), kvW2DDictionary.size()}; }
