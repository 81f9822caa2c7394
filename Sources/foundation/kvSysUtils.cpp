/*
 * Converts text between UTF-8 and UTF-16, maps letter case, reads integers from text and rounds
 * doubles, without consulting a locale. Case-insensitive comparison rests on UpperCaseChar, and
 * the 32-bit and 64-bit integer readers share one template that reports failure by its result; the
 * callers turn that into a default or an exception. Exception uses the two converters to hold its
 * message in both encodings.
 */
#include "foundation/kvSysUtils.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(UnicodeString& out, char32_t cp)
{
  // Above 0xFFFF the code point is split into ten high and ten low bits: U+1F600 leaves 0xF600,
  // giving D83D DE00.
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t cp)
{
  // The shortest form is chosen by range: U+20AC takes three bytes, E2 82 AC. Surrogate values are
  // not filtered here, so callers replace them first.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Count units, Step apart from First on, that map by adding Delta: First 0x100, Count 3, Step 2
// covers 0x100, 0x102 and 0x104.
struct CaseRun {
  char16_t First;
  unsigned short Count;
  int Delta;
  unsigned char Step;
};

#include "foundation/kvCaseTables.inc"

template <size_t N>
char16_t MapCase(const CaseRun (&runs)[N], char16_t c)
{
  // The runs are sorted by their first unit; find the last run starting at or before c.
  size_t lo = 0, hi = N;
  // Runs before lo start at or before c, and runs from hi on start after it, so the search ends
  // just past the wanted run.
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (runs[mid].First <= c)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return c;
  const CaseRun& r = runs[lo - 1];
  const unsigned offset = c - r.First;
  // A unit between two steps or past the run's end has no mapping and stays as it is.
  if (offset % r.Step != 0 || offset / r.Step >= r.Count) return c;
  return static_cast<char16_t>(c + r.Delta);
}

}  // namespace

char16_t UpperCaseChar(char16_t c)
{
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return MapCase(kUpperRuns, c);
}

char16_t LowerCaseChar(char16_t c)
{
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return MapCase(kLowerRuns, c);
}

UnicodeString UpperCase(std::u16string_view s)
{
  UnicodeString r(s);
  for (auto& c : r) c = UpperCaseChar(c);
  return r;
}

UnicodeString LowerCase(std::u16string_view s)
{
  UnicodeString r(s);
  for (auto& c : r) c = LowerCaseChar(c);
  return r;
}

int CompareText(std::u16string_view a, std::u16string_view b)
{
  // The first differing unit decides; if there is none, the shorter text comes first.
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t ca = UpperCaseChar(a[i]);
    const char16_t cb = UpperCaseChar(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::u16string_view a, std::u16string_view b)
{
  // Case mapping keeps the number of units, so texts of different length can be refused before any
  // mapping.
  return a.size() == b.size() && CompareText(a, b) == 0;
}

UnicodeString Utf8ToUnicode(std::string_view s, bool* AWellFormed)
{
  UnicodeString out;
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(s.size());
  if (AWellFormed) *AWellFormed = true;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t len;
    char32_t cp;
    char32_t min;
    // Each branch keeps the payload bits of the lead byte and sets min to the smallest value that
    // needs this length.
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      // A stray continuation byte or a byte from 0xF8 up cannot start a sequence; each becomes one
      // replacement.
      AppendUtf16(out, kReplacement);
      if (AWellFormed) *AWellFormed = false;
      ++i;
      continue;
    }
    size_t k = 1;
    // Stops at the first byte that is no continuation, leaving it to be decoded afresh: E2 82 41
    // gives U+FFFD and then "A".
    for (; k < len && i + k < n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) break;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses cut-off sequences, overlong forms (C0 80 decodes to 0, below 0x80), values above the
    // Unicode range and encoded surrogates.
    if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendUtf16(out, kReplacement);
      if (AWellFormed) *AWellFormed = false;
      i += k;  // skip the lead byte and the continuation bytes that were consumed
      continue;
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return out;
}

std::string UnicodeToUtf8(std::u16string_view s)
{
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // The reverse of the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

UnicodeString AsciiToUnicode(std::string_view s)
{
  return UnicodeString(s.begin(), s.end());
}

// FUtf8 is built from FMessage, not from the moved-out parameter; this relies on FMessage being
// declared first in the class.
Exception::Exception(UnicodeString message) : FMessage(std::move(message)), FUtf8(UnicodeToUtf8(FMessage)) {}

// what() returns the given bytes unchanged, even where FMessage holds U+FFFD for malformed ones.
Exception::Exception(std::string_view utf8Message) : FMessage(Utf8ToUnicode(utf8Message)), FUtf8(utf8Message) {}

Exception::~Exception() = default;

void Exception::SetMessage(UnicodeString message)
{
  // Both forms change together, so that what() and Message() agree.
  FMessage = std::move(message);
  FUtf8 = UnicodeToUtf8(FMessage);
}

namespace {

// The integer text of TryStrToInt for a signed type T: decimal values in T's range, hexadecimal values in all of
// T's bits (wrapping into it).
template <typename T>
bool ParseIntegerText(std::u16string_view s, T& value)
{
  using U = std::make_unsigned_t<T>;
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  // The sign comes before any hexadecimal prefix, so "-$10" reads as -16.
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  unsigned base = 10;
  if (i < s.size() && s[i] == u'$') {
    base = 16, ++i;
  } else if (i < s.size() && (s[i] == u'x' || s[i] == u'X')) {
    base = 16, ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16, i += 2;
  }
  // Text with no digits fails here, such as an empty one, "-" or "$".
  if (i == s.size()) return false;
  // Decimal: up to the magnitude of the smallest value; hexadecimal: all the bits.
  const U maxPositive = static_cast<U>(std::numeric_limits<T>::max());
  const U limit = base == 16 ? std::numeric_limits<U>::max() : (negative ? U(maxPositive + 1) : maxPositive);
  U magnitude = 0;
  for (; i < s.size(); ++i) {
    const int value = HexDigitValue(s[i]);
    if (value < 0 || static_cast<unsigned>(value) >= base) return false;
    const unsigned digit = static_cast<unsigned>(value);
    // Tests for overflow before multiplying. With limit 2147483647 and magnitude 214748364, digit
    // 7 passes, but digit 8 fails because (limit - 8) / 10 is 214748363.
    if (magnitude > (limit - digit) / base) return false;
    magnitude = static_cast<U>(magnitude * base + digit);
  }
  // Negating in the unsigned type avoids signed overflow for the smallest value, whose magnitude
  // does not fit T.
  value = static_cast<T>(negative ? U(U(0) - magnitude) : magnitude);
  return true;
}

}  // namespace

bool TryStrToInt(std::u16string_view s, int32_t& value) { return ParseIntegerText(s, value); }

bool TryStrToInt64(std::u16string_view s, int64_t& value) { return ParseIntegerText(s, value); }

int64_t StrToInt64Def(std::u16string_view s, int64_t defaultValue)
{
  int64_t value = 0;
  return TryStrToInt64(s, value) ? value : defaultValue;
}

int32_t StrToInt(std::u16string_view s)
{
  int32_t value = 0;
  if (!TryStrToInt(s, value)) {
    UnicodeString message = u"'";
    message.append(s);
    message.append(u"' is not a valid integer value");
    throw EConvertError(std::move(message));
  }
  return value;
}

int32_t StrToIntDef(std::u16string_view s, int32_t defaultValue)
{
  int32_t value = 0;
  return TryStrToInt(s, value) ? value : defaultValue;
}

int64_t Round(double x)
{
  // NaN must be caught first: it would pass both range tests below, and casting it to an integer
  // is undefined.
  if (std::isnan(x)) return 0;
  // 2^63 is exact as a double; anything at or beyond it (or below -2^63) does not fit.
  if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  // Below 2^52 both floor(x) and x - floor(x) are exact; from there on every double is an integer.
  const double f = std::floor(x);
  const double frac = x - f;
  int64_t r = static_cast<int64_t>(f);
  // An exact half moves up only from an odd floor: 2.5 stays 2, 3.5 becomes 4, and -2.5 has floor
  // -3 and becomes -2.
  if (frac > 0.5 || (frac == 0.5 && (r & 1) != 0)) ++r;
  return r;
}
