// The text style flags of the extended font class: bit n of the style byte is the flag of ordinal n. The set fits in
// one byte (values 0..127).
#pragma once

#include <cstdint>

#include "foundation/kvConsts.h"

enum TmvFontStyle : uint8_t { fmBold, fmItalic, fmUnderline, fmStrikeOut, fmCondensed, fmUpward, fmDownward };
using TmvFontStyles = TkvSet<TmvFontStyle>;
