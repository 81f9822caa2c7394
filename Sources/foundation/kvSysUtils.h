// The library's text types and the root of its exceptions.
//
// Library text is UTF-16 (UnicodeString); byte strings in a code page are AnsiString. UTF-8 std::string appears only
// at the system's edges (file names, Qt, logs) and is converted with the two routines below.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

using UnicodeString = std::u16string;
using AnsiString = std::string;

// UTF-8 to UTF-16. Malformed sequences become U+FFFD; nothing is dropped silently. AWellFormed, when given, tells
// whether there was none.
UnicodeString Utf8ToUnicode(std::string_view s, bool* AWellFormed = nullptr);

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string UnicodeToUtf8(std::u16string_view s);

// UTF-16 text of plain ASCII (for fixed English texts in the code).
UnicodeString AsciiToUnicode(std::string_view s);

// Case of text, independent of any locale: the simple Unicode case mappings of single UTF-16 units (a unit whose
// mapping needs more than one unit, and surrogates, stay as they are). Every case-insensitive comparison of names in
// the library goes through these.
char16_t UpperCaseChar(char16_t c);
// The value of a hexadecimal digit ('0'..'9', 'A'..'F', 'a'..'f'); -1 for any other character. The one hexadecimal
// digit rule of the library (inline: the readers decode long runs of digits with it).
inline int HexDigitValue(char16_t c)
{
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}
char16_t LowerCaseChar(char16_t c);
UnicodeString UpperCase(std::u16string_view s);
UnicodeString LowerCase(std::u16string_view s);
// Ordinal comparison of the upper-cased units: negative, zero or positive.
int CompareText(std::u16string_view a, std::u16string_view b);
bool SameText(std::u16string_view a, std::u16string_view b);

// The root of every exception the library raises. The message is kept as UnicodeString; what() gives it as UTF-8.
class Exception : public std::exception {
public:
  explicit Exception(UnicodeString message);
  explicit Exception(std::string_view utf8Message);
  ~Exception() override;

  const UnicodeString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FUtf8.c_str(); }
  // Replaces the message (a reader that adds where in its file a failure happened, before raising it again).
  void SetMessage(UnicodeString message);

private:
  UnicodeString FMessage;
  std::string FUtf8;
};

// Declares an exception class of the library: `class Name : public Base` with the two constructors of Exception.
#define KV_DECLARE_EXCEPTION(Name, Base)                                 \
  class Name : public Base {                                             \
  public:                                                                \
    explicit Name(UnicodeString message) : Base(std::move(message)) {}   \
    explicit Name(std::string_view utf8Message) : Base(utf8Message) {}   \
  }

// Raised when a text does not convert to the number asked for.
KV_DECLARE_EXCEPTION(EConvertError, Exception);

// Integer text: leading blanks, an optional sign, then decimal digits or hexadecimal digits after "$", "0x" or "x"
// (either case); nothing may follow. Decimal values must lie in the signed 32-bit range; hexadecimal values may use
// all 32 bits and wrap into it ("$FFFFFFFF" is -1). No locale takes part. On failure the out value is unchanged.
bool TryStrToInt(std::u16string_view s, int32_t& value);
// Raises EConvertError with "'<text>' is not a valid integer value" for text that does not convert.
int32_t StrToInt(std::u16string_view s);
int32_t StrToIntDef(std::u16string_view s, int32_t defaultValue);
// The same text rules in 64 bits.
bool TryStrToInt64(std::u16string_view s, int64_t& value);
int64_t StrToInt64Def(std::u16string_view s, int64_t defaultValue);

// Rounds to the nearest integer, halves to the even neighbour, whatever the floating-point environment says.
// Values beyond the 64-bit range saturate; NaN gives 0.
int64_t Round(double x);
// Cuts toward zero; saturates and treats NaN as Round does.
int64_t Trunc(double x);

// Number text. Always "." as decimal separator, or the separator a caller passes for one call; the library keeps no
// process-wide separator and never consults the locale.
enum TFloatFormat : uint8_t { ffGeneral, ffFixed };

UnicodeString IntToStr(int64_t value);
// Upper-case hexadecimal, at least `digits` digits (zero-padded).
UnicodeString IntToHex(uint64_t value, int digits);
// The general form: at most 15 significant digits, no trailing zeros; the exponent form ("1.5E-5", "1E15": mantissa,
// "E", exponent without plus sign or leading zeros) for magnitudes below 1E-4 or from 1E15 on. NaN and the
// infinities give "NAN", "INF" and "-INF"; -0 gives "0".
UnicodeString FloatToStr(double value, char16_t decimalSeparator = u'.');
// ffGeneral: as FloatToStr with `precision` significant digits (1..17). ffFixed: `digits` (0..18) digits after the
// separator, but no more than `precision` significant digits in all (the rest are zeros); a value with more than
// `precision` integer digits comes out in the general exponent form. A negative value that rounds to zero loses
// its sign.
UnicodeString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                          char16_t decimalSeparator = u'.');
// Floating-point text: blanks around, an optional sign, digits with an optional "." and an optional exponent ("E"
// or "e", optional sign, digits); nothing else ("inf", "nan" and "," fail). An underflow gives 0, an overflow fails.
// On failure the out value is unchanged.
bool TryStrToFloat(std::u16string_view s, double& value);
double StrToFloatDef(std::u16string_view s, double defaultValue);

// A civil date and time (local time of the wall clock, millisecond resolution), as drawings store their dates.
using TkvDateTime = std::chrono::local_time<std::chrono::milliseconds>;
