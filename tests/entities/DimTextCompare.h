// Dimension texts compared as they show: the text of a dimension block's TEXT or MTEXT with its codes read.
#pragma once

#include "entities/DXFConvDimBlocks.h"
#include "foundation/kvSysUtils.h"
#include "text/DXFConvText.h"

namespace dimtext {

// AText as it shows: a multi-line text (AMText) read as a single line the way a generated block writes one
// (DimTextSingleLine: the codes read, a stacked fraction after a whole number set off by a blank); then the "%%"
// codes (the diameter sign, the degree sign, plus-minus, a character by number) and the "\U+" escapes as their
// characters.
inline UnicodeString Shown(const UnicodeString& AText, bool AMText)
{
  const UnicodeString text = ReplaceSpecialTextCodes(AMText ? DimTextSingleLine(AText) : AText);
  const UnicodeString decoded = DecodeTextEscapes(text, false);
  return decoded.empty() ? text : decoded;  // empty: no escape to decode
}

}  // namespace dimtext
