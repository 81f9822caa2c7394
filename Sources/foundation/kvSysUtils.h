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

// UTF-8 to UTF-16. Malformed sequences become U+FFFD; nothing is dropped silently.
UnicodeString Utf8ToUnicode(std::string_view s);

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string UnicodeToUtf8(std::u16string_view s);

// UTF-16 text of plain ASCII (for fixed English texts in the code).
UnicodeString AsciiToUnicode(std::string_view s);

// Case of text, independent of any locale: the simple Unicode case mappings of single UTF-16 units (a unit whose
// mapping needs more than one unit, and surrogates, stay as they are). Every case-insensitive comparison of names in
// the library goes through these.
char16_t UpperCaseChar(char16_t c);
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
// all 32 bits and wrap into it ("$FFFFFFFF" is -1). No locale takes part.
bool TryStrToInt(std::u16string_view s, int32_t& value);
// Raises EConvertError with "'<text>' is not a valid integer value" for text that does not convert.
int32_t StrToInt(std::u16string_view s);
int32_t StrToIntDef(std::u16string_view s, int32_t defaultValue);

// Rounds to the nearest integer, halves to the even neighbour, whatever the floating-point environment says.
// Values beyond the 64-bit range saturate; NaN gives 0.
int64_t Round(double x);

// A civil date and time (local time of the wall clock, millisecond resolution), as drawings store their dates.
using TkvDateTime = std::chrono::local_time<std::chrono::milliseconds>;
