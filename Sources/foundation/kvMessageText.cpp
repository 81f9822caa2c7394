/*
 * Rewrites text unit by unit so that it fits on one readable line, copying valid surrogate pairs
 * whole and spelling units that would not show as codes.
 */
#include "foundation/kvMessageText.h"

namespace {

bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

bool ShowsAsItself(char16_t C)
{
  return !(C < 0x20 || (C >= 0x7F && C <= 0x9F) || C == 0x2028 || C == 0x2029 || IsHighSurrogate(C) ||
           IsLowSurrogate(C));
}

}  // namespace

UnicodeString EscapedForMessage(std::u16string_view AText)
{
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  UnicodeString out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    // The pair is tested first, because ShowsAsItself rejects each half alone.
    if (IsHighSurrogate(c) && i + 1 < AText.size() && IsLowSurrogate(AText[i + 1])) {
      out.push_back(c);
      out.push_back(AText[++i]);
    } else if (c == u'\\') {
      out += u"\\\\";
    } else if (ShowsAsItself(c)) {
      out.push_back(c);
    } else {
      out += u"\\U+";
      // Takes four bits at a time from the top: a line feed, 0x000A, gives \U+000A.
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(c >> shift) & 0xF]);
    }
  }
  return out;
}
