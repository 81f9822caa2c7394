// The special codes of text: the replacements every text takes when it is set, the escapes of single-line text, the
// oblique angle rule and the substitute face.
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "document/DXFConvDocument.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvText.h"

namespace {

enum TEscape { escU, escM, escPercent };

}  // namespace

namespace {

struct TReplacements {
  std::shared_mutex Lock;
  std::vector<UnicodeString> Lines;
  std::vector<std::pair<UnicodeString, UnicodeString>> Pairs;  // name, value
};

TReplacements& Replacements()
{
  static TReplacements list;
  return list;
}

}  // namespace

void SetTextCodeReplacements(const std::vector<UnicodeString>& ALines)
{
  std::vector<std::pair<UnicodeString, UnicodeString>> pairs;
  for (const UnicodeString& line : ALines) {
    const size_t eq = line.find(u'=');
    if (eq == UnicodeString::npos || eq == 0) continue;  // no name
    pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  TReplacements& list = Replacements();
  std::unique_lock lock(list.Lock);
  list.Lines = ALines;
  list.Pairs = std::move(pairs);
}

std::vector<UnicodeString> TextCodeReplacements()
{
  TReplacements& list = Replacements();
  std::shared_lock lock(list.Lock);
  return list.Lines;
}

UnicodeString ReplaceSpecialTextCodes(const UnicodeString& AText)
{
  UnicodeString result = AText;
  {
    TReplacements& list = Replacements();
    std::shared_lock lock(list.Lock);
    for (const auto& [name, value] : list.Pairs) ReplaceAllNoCase(result, name, value);
  }
  ReplaceAllNoCase(result, u"%%d", u"\u00B0");
  ReplaceAllNoCase(result, u"%%p", u"\u00B1");
  ReplaceAllNoCase(result, u"%%c", u"\\U+2205");
  return result;
}

char16_t BigFontEscapeChar(std::u16string_view AKindAndDigits, bool ARaw)
{
  const char16_t kind = AKindAndDigits.empty() ? 0 : AKindAndDigits[0];
  const uint32_t code = HexDigitsOrZero(AKindAndDigits.substr(std::min<size_t>(1, AKindAndDigits.size()), 4));
  if (ARaw) return static_cast<char16_t>(code);
  return DBCSCharToUnicode(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code),
                           kind >= u'0' && kind <= u'9' ? kind - u'0' : 0);
}

UnicodeString DecodeTextEscapes(const UnicodeString& AText, bool ARawBigFontCodes)
{
  UnicodeString wide;
  bool decoded = false;
  size_t pos = 0;  // the start of the rest of the work text
  // The next occurrence of each escape at or after pos, found again only once pos has passed it (so that a long text
  // of many escapes is read in linear time).
  const std::u16string_view patterns[] = {u"\\U+", u"\\M+", u"%%"};
  size_t next[] = {0, 0, 0};
  bool known[] = {false, false, false};
  for (;;) {
    size_t at = UnicodeString::npos;
    TEscape kind = escU;
    for (int k = 0; k < 3; ++k) {
      if (!known[k] || (next[k] != UnicodeString::npos && next[k] < pos)) {
        next[k] = FindNoCase(AText, patterns[k], pos);
        known[k] = true;
      }
      if (next[k] < at) {
        at = next[k];
        kind = static_cast<TEscape>(k);
      }
    }
    if (at == UnicodeString::npos) break;
    const size_t rest = AText.size() - at;
    char16_t ch = 0;
    size_t length = 0;
    bool drop = false;
    switch (kind) {
      case escU:
        if (rest < 7) break;
        ch = static_cast<char16_t>(HexDigitsOrZero(std::u16string_view(AText).substr(at + 3, 4)));
        length = 7;
        break;
      case escM:
        if (rest < 8) break;
        ch = BigFontEscapeChar(std::u16string_view(AText).substr(at + 3, 5), ARawBigFontCodes);
        length = 8;
        break;
      case escPercent: {
        size_t digits = 0;
        int code = 0;
        while (digits < 3 && at + 2 + digits < AText.size() && IsDigitChar(AText[at + 2 + digits])) {
          code = code * 10 + (AText[at + 2 + digits] - u'0');
          ++digits;
        }
        ch = static_cast<char16_t>(code);
        drop = digits == 0;
        length = 2 + digits;
        break;
      }
    }
    if (length == 0) break;  // the rest is too short for the escape
    wide.append(AText, pos, at - pos);
    if (!drop) wide.push_back(ch);
    pos = at + length;
    decoded = true;
  }
  if (decoded) wide.append(AText, pos, UnicodeString::npos);
  return wide;
}

void ReplaceImportModeTextCodes(UnicodeString& AText)
{
  ReplaceAllNoCase(AText, u"%%127", u"?");
  ReplaceAllNoCase(AText, u"%%128", u"\u0080");
  ReplaceAllNoCase(AText, u"%%176", u"\u00B0");
  ReplaceAllNoCase(AText, u"%%179", u"?");
  ReplaceAllNoCase(AText, u"%%220", u"U");
}

double NormalizeObliqueAngle(double x)
{
  if (!std::isfinite(x)) return 0;
  double r = x - std::floor(x / 180) * 180;
  if (!(r >= 0 && r < 180)) r = 0;  // a rounding at the edge of the range
  return r;
}
