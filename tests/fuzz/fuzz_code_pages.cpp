// Code pages and the text escapes of drawings: bytes decoded in a code page (plain and strict), text encoded into
// it, "\U+" and "\M+" escapes decoded, and text encoded with escapes for what a code page cannot hold.
//
// The last byte of the input chooses the code page, the one before it the escape flags; the rest is the text, as
// bytes and as UTF-16 units.
#include <algorithm>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "foundation/kvFunctionText.h"
#include "platform/CodePages.h"

namespace {

// Every code page of the tables, and numbers that name none.
constexpr int CodePages[] = {0,     437,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,
                             863,   864,   865,   866,   869,   874,   932,   936,   949,   950,   1200,  1201,
                             1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,  1361,  10000, 10007,
                             10029, 20127, 20866, 21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598,
                             28599, 28603, 28605, 50220, 50225, 51932, 51936, 51949, 54936, 65000, 65001, 720,
                             20105, 52936, 1,     -1,    65535};

// Code pages of one or two bytes a character (and UTF-8): escapes made for them read back through them.
bool EscapesReadBack(int ACodePage)
{
  switch (ACodePage) {
    case 932: case 936: case 949: case 950: case 1361: case 51936: case 51949: case 65001: return true;
    default: return plat::IsSingleByteCodePage(ACodePage);
  }
}

size_t CountNul(std::u16string_view AText) { return size_t(std::count(AText.begin(), AText.end(), u'\0')); }

// True when every unit below 128 of the text reads in the code page as itself (code page 864 reads "%" as the
// Arabic percent sign: the escapes write such units as their bytes, as drawings do).
bool AsciiReadsAsItself(int ACodePage, std::u16string_view AText)
{
  for (char16_t c : AText) {
    if (c >= 128) continue;
    UnicodeString read;
    plat::MultiByteToWide(ACodePage, std::string(1, char(c)), read);
    if (read != UnicodeString(1, c)) return false;
  }
  return true;
}

// ESC, SO and SI switch the character sets of ISO-2022 text: as characters of the text they cannot read back.
bool ShiftCodesOfIso2022(int ACodePage, std::u16string_view AText)
{
  return (ACodePage == 50220 || ACodePage == 50225) &&
         AText.find_first_of(std::u16string_view(u"\x1B\x0E\x0F", 3)) != std::u16string_view::npos;
}

bool HasSurrogate(std::u16string_view AText)
{
  return std::any_of(AText.begin(), AText.end(), [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzedDataProvider input(Data, Size);
  const int codePage = CodePages[input.ConsumeIntegralInRange<size_t>(0, std::size(CodePages) - 1)];
  const int flags = input.ConsumeIntegral<uint8_t>() & (kvDecodeU | kvDecodeM);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const UnicodeString wide = qfuzz::WideOfBytes(bytes);
  const size_t zeroBytes = size_t(std::count(bytes.begin(), bytes.end(), '\0'));

  // Bytes into text: nothing made up, and the strict reading agrees where it succeeds.
  UnicodeString decoded;
  const bool supported = plat::MultiByteToWide(codePage, bytes, decoded);
  qfuzz::Check(supported == plat::IsCodePageSupported(codePage), "a code page is supported and is not");
  // UTF-7 spells any unit in its base64 runs, U+0000 too ("+AAA-"): there a NUL needs no zero byte.
  qfuzz::Check(codePage == 65000 || CountNul(decoded) <= zeroBytes, "decoding made up a NUL");
  UnicodeString strict;
  if (plat::MultiByteToWideStrict(codePage, bytes, strict))
    qfuzz::Check(strict == decoded, "the strict reading differs from the plain one");

  // Single-byte code pages: bytes that read as characters are written back unchanged.
  if (supported && plat::IsSingleByteCodePage(codePage) && decoded.find(u'\uFFFD') == UnicodeString::npos) {
    AnsiString back;
    bool usedDefault = false;
    plat::WideToMultiByte(codePage, decoded, back, &usedDefault);
    qfuzz::Check(back == bytes && !usedDefault, "bytes of a single-byte code page do not survive a round trip");
  }

  // Text into bytes: what the code page holds reads back as the same text.
  AnsiString encoded;
  bool usedDefault = false;
  qfuzz::Check(plat::WideToMultiByte(codePage, wide, encoded, &usedDefault) == supported,
               "encoding and decoding disagree on a code page");
  if (supported && !usedDefault && !HasSurrogate(wide) && !ShiftCodesOfIso2022(codePage, wide)) {
    UnicodeString again;
    plat::MultiByteToWide(codePage, encoded, again);
    qfuzz::Check(again == wide, "text a code page holds does not read back");
  }

  // Escapes: decoding never grows the text nor makes up a NUL.
  const UnicodeString unescaped = DecodeUnicodeEscapes(wide, flags);
  qfuzz::Check(unescaped.size() <= wide.size(), "decoding escapes grew the text");
  qfuzz::Check(CountNul(unescaped) <= CountNul(wide), "decoding escapes made up a NUL");
  const UnicodeString fromBytes = DecodeUnicodeEscapes(decoded, kvDecodeU | kvDecodeM);
  qfuzz::Check(CountNul(fromBytes) <= CountNul(decoded), "decoding escapes made up a NUL");

  // Text written with escapes for what the code page cannot hold reads back through the code page and the escapes.
  const AnsiString escaped = EncodeUnicodeEscapes(wide, codePage);
  if (supported && EscapesReadBack(codePage) && !HasSurrogate(wide) && wide.find(u'\\') == UnicodeString::npos &&
      AsciiReadsAsItself(codePage, wide)) {
    UnicodeString read;
    plat::MultiByteToWide(codePage, escaped, read);
    qfuzz::Check(DecodeUnicodeEscapes(read, kvDecodeU) == wide, "escaped text does not read back");
  }

  if (bytes.size() >= 2)
    for (int kind = 0; kind <= 6; ++kind) DBCSCharToUnicode(uint8_t(bytes[0]), uint8_t(bytes[1]), kind);
  HexToInt64Def(wide, -1);
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // Text of drawings in their code pages, with the escapes drawings carry; the trailer (read from the end) is the
  // escape flags and the index of the code page.
  const auto withTrailer = [](std::string AText, int ACodePage, uint8_t AFlags) {
    const size_t index = size_t(std::find(std::begin(CodePages), std::end(CodePages), ACodePage) - CodePages);
    AText.push_back(char(AFlags));
    AText.push_back(char(index));
    return AText;
  };
  const auto utf16 = [](std::u16string_view AText) {
    std::string b;
    for (char16_t c : AText) {
      b.push_back(char(c & 0xFF));
      b.push_back(char(c >> 8));
    }
    return b;
  };
  ASeeds.Add("cp1252", withTrailer("Caf\xE9 \x80 \x81 %%d \\U+00B0", 1252, 3));
  ASeeds.Add("cp932", withTrailer("\x83\x41\x83\x43 \x81\x5C \x8A\xBF\\M+18341", 932, 3));
  ASeeds.Add("cp936", withTrailer("\xC4\xE3\xBA\xC3\\U+4E2D", 936, 1));
  ASeeds.Add("cp949", withTrailer("\xC7\xD1\xB1\xDB\\M+3B0A1", 949, 2));
  ASeeds.Add("utf8", withTrailer("\xE2\x82\xAC \xF0\x9F\x98\x80 \xC3\x28", 65001, 3));
  ASeeds.Add("utf16", withTrailer(utf16(u"\u0416 \\U+0041\\U+005CU+0042 \U0001F600"), 1200, 1));
  ASeeds.Add("iso2022", withTrailer("\x1B$B$3$s\x1B(B abc", 50220, 0));
  ASeeds.Add("cp1251", withTrailer("\xCF\xF0\xE8\xE2\xE5\xF2", 1251, 0));
}
