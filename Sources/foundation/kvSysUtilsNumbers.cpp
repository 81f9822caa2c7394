// Trunc, and numbers to text and back, independent of any locale.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "foundation/kvSysUtils.h"

namespace {

// 2^63 as a double: every double below it in magnitude (and above -2^63 - 1) converts to int64_t.
constexpr double kTwo63 = 9223372036854775808.0;

int64_t SaturatedInt64(double integral)
{
  if (integral >= kTwo63) return std::numeric_limits<int64_t>::max();
  if (integral < -kTwo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(integral);
}

UnicodeString Widen(std::string_view s) { return UnicodeString(s.begin(), s.end()); }

// The decimal digits of |Value| rounded to Precision significant digits, trailing zeros removed, and the decimal
// exponent of the first digit (Value = 0.d1d2... x 10^(Exponent + 1)). Value must be finite and not zero.
struct TDecimalDigits {
  std::string Digits;
  int Exponent = 0;
};

TDecimalDigits DecimalDigits(double Value, int Precision)
{
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, Precision - 1);
  TDecimalDigits d;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') d.Digits.push_back(*p);
  if (p < res.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, d.Exponent);
  while (d.Digits.size() > 1 && d.Digits.back() == '0') d.Digits.pop_back();
  return d;
}

std::string ExponentForm(const TDecimalDigits& d, char sep)
{
  std::string s(1, d.Digits[0]);
  if (d.Digits.size() > 1) {
    s += sep;
    s.append(d.Digits, 1, std::string::npos);
  }
  s += 'E';
  if (d.Exponent < 0) s += '-';
  s += std::to_string(std::abs(d.Exponent));
  return s;
}

std::string GeneralForm(double Value, int Precision, char sep)
{
  if (Value == 0) return "0";
  const TDecimalDigits d = DecimalDigits(Value, Precision);
  const int pointPos = d.Exponent + 1;  // digits before the decimal point
  std::string s = Value < 0 ? "-" : "";
  if (pointPos > Precision || pointPos < -3) return s + ExponentForm(d, sep);
  const int n = static_cast<int>(d.Digits.size());
  if (pointPos <= 0) {
    s += '0';
    s += sep;
    s.append(static_cast<size_t>(-pointPos), '0');
    s += d.Digits;
  } else if (n <= pointPos) {
    s += d.Digits;
    s.append(static_cast<size_t>(pointPos - n), '0');
  } else {
    s.append(d.Digits, 0, static_cast<size_t>(pointPos));
    s += sep;
    s.append(d.Digits, static_cast<size_t>(pointPos), std::string::npos);
  }
  return s;
}

std::string FixedForm(double Value, int Precision, int Digits, char sep)
{
  int decimals = Digits;
  if (Value != 0) {
    const TDecimalDigits d = DecimalDigits(Value, Precision);
    const int pointPos = d.Exponent + 1;
    if (pointPos > Precision) {
      std::string e = ExponentForm(d, sep);
      if (Value < 0) e.insert(e.begin(), '-');
      return e;
    }
    // No more than Precision significant digits: the decimals beyond them become zeros.
    if (pointPos + Digits > Precision) decimals = Precision - pointPos;
    if (decimals < 0) decimals = 0;
  }
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, decimals);
  std::string s(buf, res.ptr);
  if (decimals < Digits) {
    if (decimals == 0) s += '.';
    s.append(static_cast<size_t>(Digits - decimals), '0');
  }
  // A negative value that rounds to zero is written without its sign.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  if (sep != '.')
    for (char& c : s)
      if (c == '.') c = sep;
  return s;
}

UnicodeString NonFiniteText(double Value)
{
  if (std::isnan(Value)) return u"NAN";
  return Value < 0 ? u"-INF" : u"INF";
}

// ASCII copy of S without surrounding blanks; false for empty text and for other characters.
bool AsciiOf(std::u16string_view S, std::string& out)
{
  size_t b = 0, e = S.size();
  while (b < e && (S[b] == u' ' || S[b] == u'\t')) ++b;
  while (e > b && (S[e - 1] == u' ' || S[e - 1] == u'\t')) --e;
  out.clear();
  for (size_t i = b; i < e; ++i) {
    if (S[i] > 0x7F) return false;
    out.push_back(static_cast<char>(S[i]));
  }
  return !out.empty();
}

}  // namespace

int64_t Trunc(double X)
{
  if (std::isnan(X)) return 0;
  return SaturatedInt64(std::trunc(X));
}

UnicodeString IntToStr(int64_t Value) { return Widen(std::to_string(Value)); }

UnicodeString IntToHex(uint64_t Value, int Digits)
{
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, Value, 16);
  std::string s(buf, res.ptr);
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (Digits > 0 && static_cast<int>(s.size()) < Digits) s.insert(0, static_cast<size_t>(Digits) - s.size(), '0');
  return Widen(s);
}

UnicodeString FloatToStr(double Value, char16_t DecimalSeparator)
{
  return FloatToStrF(Value, ffGeneral, 15, 0, DecimalSeparator);
}

UnicodeString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits, char16_t DecimalSeparator)
{
  if (!std::isfinite(Value)) return NonFiniteText(Value);
  Precision = Precision < 1 ? 1 : Precision > 17 ? 17 : Precision;
  Digits = Digits < 0 ? 0 : Digits > 18 ? 18 : Digits;
  // Build with a one-byte stand-in for the separator, then put the caller's unit in.
  std::string s = Format == ffFixed ? FixedForm(Value, Precision, Digits, '.') : GeneralForm(Value, Precision, '.');
  UnicodeString u = Widen(s);
  if (DecimalSeparator != u'.')
    for (char16_t& c : u)
      if (c == u'.') c = DecimalSeparator;
  return u;
}

bool TryStrToFloat(std::u16string_view S, double& Value)
{
  std::string a;
  if (!AsciiOf(S, a)) return false;
  // Check the form first: from_chars alone would also take "inf", "nan" and hexadecimal floats. Keep the decimal
  // order of the first non-zero digit, to tell an underflow from an overflow.
  size_t i = 0;
  const bool negative = a[i] == '-';
  if (a[i] == '+' || a[i] == '-') ++i;
  const size_t mantissaStart = i;
  size_t digits = 0;
  int64_t order = 0;  // decimal order of the first non-zero digit, without the exponent
  bool nonZero = false;
  for (; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i, ++digits) {
    if (nonZero) ++order;
    else if (a[i] != '0') nonZero = true;
  }
  if (i < a.size() && a[i] == '.') {
    ++i;
    for (; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i, ++digits)
      if (!nonZero) {
        --order;
        nonZero = a[i] != '0';
      }
  }
  if (digits == 0) return false;
  int64_t exponent = 0;
  if (i < a.size() && (a[i] == 'e' || a[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < a.size() && (a[i] == '+' || a[i] == '-')) negativeExponent = a[i++] == '-';
    const size_t expStart = i;
    for (; i < a.size() && a[i] >= '0' && a[i] <= '9'; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (a[i] - '0');
    if (i == expStart) return false;
    if (negativeExponent) exponent = -exponent;
  }
  if (i != a.size()) return false;
  double v = 0;
  const auto res = std::from_chars(a.data() + mantissaStart, a.data() + a.size(), v, std::chars_format::general);
  if (res.ptr != a.data() + a.size()) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // Too small to hold becomes zero; too large fails.
    if (nonZero && order + exponent >= 0) return false;
    v = 0;
  } else if (res.ec != std::errc()) {
    return false;
  }
  Value = negative ? -v : v;
  return true;
}

double StrToFloatDef(std::u16string_view S, double Default)
{
  TryStrToFloat(S, Default);
  return Default;
}
