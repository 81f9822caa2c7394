// Conversion between Windows code pages and UTF-16 over glibc iconv, and the system ANSI code page.
//
// Drawings name their 8-bit text by Windows code-page numbers (1252, 932, ...). This layer maps those numbers to
// iconv encodings and converts. The rules, chosen to match what drawings written on Windows expect:
//
// - Single-byte code pages are converted through a 256-entry table built once from iconv, or from a chart of our own
//   for the code pages glibc has no converter for (720 DOS Arabic, 20105 IA5 IRV). A byte that iconv leaves
//   undefined in 0x80..0x9F (cp1252 0x81, 0x8D, 0x8F, 0x90, 0x9D; the like in cp874, cp1250, cp1253, ...) decodes to
//   the C1 control U+0080..U+009F and encodes back to the same byte, as Windows maps them: such bytes survive a read
//   and a write unchanged. Any other byte that has no character (cp1253 0xAA, cp1255 0xD9, ...) decodes to U+FFFD.
// - Code pages of one or two bytes a character (932, 936, 949, 950, 1361, EUC-CN, EUC-KR) are converted through
//   tables built once from iconv as well. Bytes below 0x80 are ASCII, as in the Windows code pages (glibc's JOHAB
//   reads 0x5C as the won sign, but drawings written on Windows mean the backslash that starts their escapes). A lead
//   byte followed by a byte that makes no character decodes to U+FFFD, and the next byte is read afresh; so do single
//   bytes of no character. Where several byte pairs give one character, the pair iconv writes is written.
// - UTF-8 uses the library's own routines (malformed sequences become U+FFFD); UTF-16 is read and written as byte
//   pairs. HZ (52936) is our own framing ("~{" ... "~}") over the EUC-CN tables. The remaining code pages (ISO-2022, EUC-JP, GB18030, UTF-7) go through iconv on the whole text, a byte
//   that does not decode giving U+FFFD. Nothing is dropped silently and no NUL is ever made up.
// - Encoding never maps best-fit ("A" for "Ā"): a character the code page does not hold becomes the default character
//   "?", one per character (a surrogate pair counts as one), and `usedDefault` reports it.
// - Code page 0 stands for the system ANSI code page, which is a library setting (1252 unless changed).
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/kvSysUtils.h"

namespace plat {

// The system ANSI code page: a library setting, 1252 by default. Set it at start-up, before work begins.
int AnsiCodePage();
// Sets the system ANSI code page; a code page this layer cannot convert is refused (false, setting unchanged).
bool SetAnsiCodePage(int codePage);

// The default locale of the process, as a Windows locale id: Linux has no thread locale, so it is 1033.
constexpr std::uint32_t kDefaultLocale = 1033;
// The default ANSI code page of a Windows locale id by its primary language (1049 gives 1251, 1041 gives 932, ...);
// 0 when the language is not known.
int LocaleDefaultAnsiCodePage(std::uint32_t localeId);

// The iconv name of a Windows code page, or nullptr when this layer does not know it or converts it without iconv
// (0 is resolved first).
const char* IconvCodePageName(int codePage);
bool IsCodePageSupported(int codePage);
// True for code pages of one byte per character (converted through tables).
bool IsSingleByteCodePage(int codePage);

// Bytes in a code page to UTF-16 (see the rules above). False, with `out` empty, when the code page is not supported.
bool MultiByteToWide(int codePage, std::string_view bytes, UnicodeString& out);
// The same, but false when any byte sequence does not decode to a character (`out` then holds what did).
bool MultiByteToWideStrict(int codePage, std::string_view bytes, UnicodeString& out);
// UTF-16 to bytes in a code page; characters it cannot hold become '?' and set *usedDefault. False, with `out`
// empty, when the code page is not supported.
bool WideToMultiByte(int codePage, std::u16string_view text, AnsiString& out, bool* usedDefault = nullptr);

// For a code page this layer cannot convert: bytes below 0x80 as ASCII, as in nearly every code page drawings use
// (so their letters, digits and most signs survive), any other byte as U+FFFD.
UnicodeString AsciiFallbackToWide(std::string_view bytes);
// The other way: units below 0x80 as bytes, any other character as '?' (setting *usedDefault).
AnsiString AsciiFallbackToBytes(std::u16string_view text, bool* usedDefault = nullptr);

}  // namespace plat
