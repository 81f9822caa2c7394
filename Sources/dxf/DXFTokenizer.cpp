// The tokenizers of the DXF reader: text DXF (a group-code line and a value line per group) and binary DXF (a 1- or
// 2-byte code and a typed value), the value conversions and the binary sentinel test.
//
// Both scan the document's copy of the file in place. The copy is followed by CR, LF and NUL, so that a scan for a
// line end always stops at the end of the data; the binary reader checks every value against the bytes left
// instead. Numbers are parsed without the process locale: the digits are collected and converted by
// std::from_chars, so a value reads the same on every machine and is rounded correctly.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dxf/DXF.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "platform/CodePages.h"

namespace {

bool IsDigit(uint8_t C) { return C >= '0' && C <= '9'; }
bool IsLineEnd(uint8_t C) { return C == '\r' || C == '\n'; }

// The integers of a text file saturate here rather than overflow: a long run of digits reads as the largest value.
constexpr uint64_t IntegerSaturation = uint64_t{1} << 40;

// Bytes of a value as library text: every byte below 128 as itself, in one pass; false when one is not.
bool AsciiToWide(std::string_view ABytes, UnicodeString& AOut)
{
  for (const char c : ABytes)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  AOut.assign(ABytes.begin(), ABytes.end());
  return true;
}

std::u16string_view TrimView(std::u16string_view S)
{
  size_t b = 0, e = S.size();
  while (b < e && S[b] <= u' ') ++b;
  while (e > b && S[e - 1] <= u' ') --e;
  return S.substr(b, e - b);
}

// A decimal integer (an optional sign, digits) that is the whole text; 0 otherwise, and for a value beyond 32 bits.
int32_t DecimalOrZero(std::u16string_view AText)
{
  std::string narrow;
  narrow.reserve(AText.size());
  for (const char16_t c : AText) {
    if (c >= 0x80) return 0;
    narrow.push_back(static_cast<char>(c));
  }
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  if (first != last && *first == '+') ++first;
  int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last ? value : 0;
}

// The binary value kinds of the group codes.
enum TBinKind : uint8_t { bkIllegal, bkText, bkDouble, bkInt16, bkInt32, bkInt64, bkByte, bkChunk };

TBinKind BinaryKind(int32_t ACode)
{
  const auto in = [ACode](int32_t A, int32_t B) { return ACode >= A && ACode <= B; };
  if (in(0, 9) || in(100, 109) || in(300, 309) || in(320, 369) || in(390, 399) || in(410, 419) || in(430, 439) ||
      in(470, 481) || ACode == 999 || in(1000, 1003) || in(1005, 1009))
    return bkText;
  if (in(10, 59) || in(110, 149) || in(210, 249) || in(460, 469) || in(1010, 1059)) return bkDouble;
  if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070)) return bkInt16;
  if (in(90, 99) || in(420, 429) || in(440, 459) || ACode == 1071) return bkInt32;
  if (in(160, 169)) return bkInt64;
  if (in(255, 257) || in(290, 299) || ACode == 512) return bkByte;
  if (in(310, 319) || ACode == 1004) return bkChunk;
  return bkIllegal;
}

template <class T>
T LittleEndian(const uint8_t* P)
{
  using U = std::make_unsigned_t<T>;
  U value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<U>(P[i]) << (8 * i);
  return static_cast<T>(value);
}

// One group of binary DXF as its bytes: the code, where the value starts and how many bytes it takes (a text's
// without its NUL, a chunk's without its length byte).
struct TBinGroup {
  int32_t Code = 0;
  TBinKind Kind = bkIllegal;
  const uint8_t* Value = nullptr;
  size_t Size = 0;
};

enum TBinScan : uint8_t { bsGroup, bsIllegal, bsCutGroup, bsCutText };

// Scans the group at APos and moves APos past it. The code takes ACodeSize bytes (little-endian); with 1-byte codes
// (R12 and older) the byte 0xFF is followed by the code in 2 bytes, which is how those files hold codes from 255 on
// (comments and extended data). Nothing is read beyond ALimit: a group that does not fit is cut, and APos then
// stays where it was. The code is known once its bytes were there, also for an illegal code.
TBinScan ScanBinaryGroup(const uint8_t*& APos, const uint8_t* ALimit, int ACodeSize, TBinGroup& AGroup)
{
  const uint8_t* p = APos;
  const auto fits = [&p, ALimit](size_t ACount) { return static_cast<size_t>(ALimit - p) >= ACount; };
  AGroup = TBinGroup{};
  if (!fits(static_cast<size_t>(ACodeSize))) return bsCutGroup;
  if (ACodeSize == 2) {
    AGroup.Code = LittleEndian<uint16_t>(p);
    p += 2;
  } else if (*p++ == 0xFF) {
    if (!fits(2)) return bsCutGroup;
    AGroup.Code = LittleEndian<uint16_t>(p);
    p += 2;
  } else {
    AGroup.Code = p[-1];
  }
  AGroup.Kind = BinaryKind(AGroup.Code);
  AGroup.Value = p;
  size_t size = 0;
  switch (AGroup.Kind) {
    case bkIllegal: return bsIllegal;
    case bkText: {
      const auto* nul = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(ALimit - p)));
      if (!nul) return bsCutText;
      AGroup.Size = static_cast<size_t>(nul - p);
      APos = nul + 1;
      return bsGroup;
    }
    case bkDouble: case bkInt64: size = 8; break;
    case bkInt16: size = 2; break;
    case bkInt32: size = 4; break;
    case bkByte: size = 1; break;
    case bkChunk:
      if (!fits(1)) return bsCutGroup;
      AGroup.Value = ++p;
      size = p[-1];
      break;
  }
  if (!fits(size)) return bsCutGroup;
  AGroup.Size = size;
  APos = p + size;
  return bsGroup;
}

// How binary data reads with codes of a size: up to a SECTION record with its name, or without a fault over its
// first groups (or all of them) but to no section, or not at all.
enum TBinProbe : uint8_t { bpFails, bpParses, bpOpensASection };

TBinProbe ProbeCodeSize(const uint8_t* AStart, const uint8_t* ALimit, int ACodeSize)
{
  // Comments and records in front of the first section: a file holds a few at most.
  constexpr int MaxGroupsBeforeASection = 4096;
  const uint8_t* pos = AStart;
  bool section = false;
  for (int i = 0; i < MaxGroupsBeforeASection && pos < ALimit; ++i) {
    TBinGroup group;
    if (ScanBinaryGroup(pos, ALimit, ACodeSize, group) != bsGroup) return bpFails;
    if (section) return group.Code == 2 && group.Kind == bkText ? bpOpensASection : bpParses;
    const std::string_view name(reinterpret_cast<const char*>(group.Value), group.Kind == bkText ? group.Size : 0);
    section = group.Code == 0 && TrimBytes(name) == "SECTION";
  }
  return bpParses;
}

}  // namespace

std::string_view TrimBytes(std::string_view AText)
{
  while (!AText.empty() && static_cast<uint8_t>(AText.front()) <= ' ') AText.remove_prefix(1);
  while (!AText.empty() && static_cast<uint8_t>(AText.back()) <= ' ') AText.remove_suffix(1);
  return AText;
}

// ---------------------------------------------------------------------------------------------------------------
// The binary sentinel.

bool IsBinaryDXF(plat::TStream& AStream, int& AGroupCodeSize)
{
  char sentinel[BinaryDXFSentinelSize];
  const int64_t read = AStream.Read(sentinel, BinaryDXFSentinelSize);
  if (read != BinaryDXFSentinelSize || std::memcmp(sentinel, BinaryDXFSentinel, BinaryDXFSentinelSize) != 0) {
    if (read > 0) AStream.Seek(-read, plat::soCurrent);
    return false;
  }
  // The first group is 0/"SECTION": with 2-byte codes its first two bytes are zero.
  uint8_t code[2] = {0, 0};
  const int64_t more = AStream.Read(code, 2);
  AGroupCodeSize = code[0] != 0 || code[1] != 0 ? 1 : 2;
  if (more > 0) AStream.Seek(-more, plat::soCurrent);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Text tokenizer.

bool TdxfReader::AtLineEnd() const { return IsLineEnd(*FPos); }

void TdxfReader::SkipSpaces()
{
  while (*FPos == ' ') ++FPos;
}

void TdxfReader::SkipLine()
{
  while (!IsLineEnd(*FPos)) ++FPos;
}

int32_t TdxfReader::ParseInteger(bool& AWellFormed)
{
  bool negative = false;
  if (*FPos == '-' || *FPos == '+') negative = *FPos++ == '-';
  uint64_t value = 0;
  bool digits = false;
  while (IsDigit(*FPos)) {
    value = std::min(value * 10 + (*FPos++ - '0'), IntegerSaturation);
    digits = true;
  }
  if (*FPos == ' ') SkipSpaces();
  if (!AtLineEnd()) {
    AWellFormed = false;
    SkipLine();
    return 0;
  }
  const int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  AWellFormed = digits;
  return static_cast<int32_t>(std::clamp<int64_t>(signedValue, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

double TdxfReader::ParseFloat()
{
  FNumber.clear();
  bool negative = false;
  if (*FPos == '-' || *FPos == '+') negative = *FPos++ == '-';
  bool digits = false;
  while (IsDigit(*FPos)) {
    FNumber.push_back(static_cast<char>(*FPos++));
    digits = true;
  }
  if (*FPos == '.' || *FPos == ',') {
    ++FPos;
    // Whatever stands between the separator and the fraction digits is passed over.
    while (!IsDigit(*FPos) && !IsLineEnd(*FPos) && *FPos != 'E' && *FPos != 'e') ++FPos;
    if (IsDigit(*FPos)) {
      FNumber.push_back('.');
      while (IsDigit(*FPos)) FNumber.push_back(static_cast<char>(*FPos++));
      digits = true;
    }
  }
  if (*FPos == 'E' || *FPos == 'e') {
    ++FPos;
    std::string exponent = "e";
    if (*FPos == '-' || *FPos == '+') exponent.push_back(static_cast<char>(*FPos++));
    bool exponentDigits = false;
    while (IsDigit(*FPos)) {
      exponent.push_back(static_cast<char>(*FPos++));
      exponentDigits = true;
    }
    if (exponentDigits) FNumber += exponent;
  }
  bool wellFormed = AtLineEnd();
  if (*FPos == ' ') {
    SkipSpaces();
    wellFormed = true;
  }
  SkipLine();
  if (!wellFormed || !digits) return 0;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(FNumber.data(), FNumber.data() + FNumber.size(), value);
  // A number beyond the range of a double reads as 0, like any other number that does not read.
  if (ec != std::errc() || !std::isfinite(value)) return 0;
  return negative ? -value : value;
}

uint64_t TdxfReader::ParseHandle()
{
  uint64_t value = 0;
  for (int digit; (digit = HexDigitValue(*FPos)) >= 0; ++FPos) value = value * 16 + static_cast<unsigned>(digit);
  if (*FPos == ' ') SkipSpaces();
  if (!AtLineEnd()) {
    SkipLine();
    return 0;
  }
  return value;
}

void TdxfReader::SetDataEnd()
{
  FDataEnd = true;
  FCode = 0;
  FValue = "SEQEND";
  FValueSize = -1;
  FInt = 0;
  FDouble = 0;
  FHandle = 0;
}

void TdxfReader::CheckStopRequest()
{
  // The document sets its read position back to the start to ask a read to stop.
  const plat::TMemoryStream* source = FConverter->GetSource();
  if (source && FConverter->GetPosPtr() == source->Memory()) {
    FStopped = true;
    FPos = FLimit;
  }
}

void TdxfReader::DiscardBehind()
{
  // Every 8 MB read, what lies more than 4 MB behind goes: values are copied out of the source as they are read, so
  // nothing there is looked at again (a drawing of a million entities is 130 MB of text).
  constexpr ptrdiff_t Step = ptrdiff_t{8} << 20, Behind = ptrdiff_t{4} << 20;
  if (!FPos || !FDiscardMark || FPos - FDiscardMark < Step) return;
  FDiscardMark = FPos;
  FConverter->DiscardSourceBefore(FPos - Behind);
}

void TdxfReader::Next()
{
  DiscardBehind();
  FPrev = FPos;
  FValueSize = -1;
  FInt = 0;
  FDouble = 0;
  FHandle = 0;
  if (FDataEnd || FPos >= FLimit) {
    SetDataEnd();
    return;
  }
  // The group-code line.
  SkipSpaces();
  const TkvSourcePos codeStart = FPos;
  bool wellFormed = false;
  const int32_t code = ParseInteger(wellFormed);
  const TkvSourcePos codeEnd = FPos;
  if (*FPos == '\r') ++FPos;
  if (*FPos == '\n') ++FPos;
  ++FLine;
  if (!wellFormed || code < GroupCodeFirst || code > GroupCodeLast) {
    const std::string_view text(reinterpret_cast<const char*>(codeStart),
                                std::min<size_t>(static_cast<size_t>(codeEnd - codeStart), 32));
    UnicodeString shown;
    if (!AsciiToWide(text, shown)) shown = u"?";
    RaiseReadError(u"Invalid group code \"" + shown + u"\"");
  }
  FCode = code;
  // The value line: its text starts here, leading spaces included.
  FValueStartPos = FPos;
  if (FPos >= FLimit) RaiseReadError(u"Unexpected end of the data: a group without its value");
  SkipSpaces();
  switch (GroupCodeKinds[FCode]) {
    case gckInteger: {
      bool ok = false;
      FInt = ParseInteger(ok);
      break;
    }
    case gckFloat: FDouble = ParseFloat(); break;
    case gckHandle: FHandle = ParseHandle(); break;
    default: SkipLine(); break;
  }
  FValueSize = FPos - FValueStartPos;
  FShown = RawValue();
  // The line end, and any empty lines after it (not counted).
  do {
    if (*FPos == '\r') ++FPos;
    if (*FPos == '\n') ++FPos;
  } while (FPos < FLimit && IsLineEnd(*FPos));
  ++FLine;
  CheckStopRequest();
}

const AnsiString& TdxfReader::Value()
{
  if (FValueSize >= 0) {
    FValue.assign(reinterpret_cast<const char*>(FValueStartPos), static_cast<size_t>(FValueSize));
    FValueSize = -1;
  }
  return FValue;
}

std::string_view TdxfReader::RawValue() const
{
  if (FValueSize >= 0) return {reinterpret_cast<const char*>(FValueStartPos), static_cast<size_t>(FValueSize)};
  return FValue;
}

UnicodeString TdxfReader::StrValue()
{
  const std::string_view bytes = RawValue();
  UnicodeString text;
  if (AsciiToWide(bytes, text)) return text;
  if (Version() >= acR2007) return Utf8ToUnicode(bytes);
  text = CodePageToWideString(bytes, FConverter->GetCodePage());
  // A code page the platform cannot convert: the system ANSI code page rather than nothing.
  if (text.empty() && !bytes.empty()) text = CodePageToWideString(bytes, 0);
  return text;
}

UnicodeString TdxfReader::UValue()
{
  UnicodeString text = StrValue();
  if (text.find(u'\\') == UnicodeString::npos) return text;
  return DecodeUnicodeEscapes(text, kvDecodeU | kvDecodeM);
}

TkvDWGVersion TdxfReader::Version() const
{
  return static_cast<TkvDWGVersion>(FConverter->HeadVarStruct().Version);
}

bool TdxfReader::AtEnd() const { return FDataEnd || RawValue() == "EOF"; }

int32_t TdxfReader::IntValue()
{
  if (GroupCodeKinds[FCode] == gckInteger) return FInt;
  FInt = DecimalOrZero(TrimView(UValue()));
  return FInt;
}

double TdxfReader::FloatValue()
{
  if (GroupCodeKinds[FCode] == gckFloat) return FDouble;
  return StrToFloatPrefix(TrimView(UValue()), 0);
}

uint64_t TdxfReader::HandleValue()
{
  if (GroupCodeKinds[FCode] == gckHandle) return FHandle;
  return static_cast<uint64_t>(HexToInt64Def(TrimView(UValue()), 0));
}

UnicodeString TdxfReader::Where() const { return u"on line " + IntToStr(FLine); }

void TdxfReader::RaiseReadError(const UnicodeString& AMessage) const { throw plat::EReadError(AMessage); }

// ---------------------------------------------------------------------------------------------------------------
// Binary tokenizer.

TdxfBinReader::TdxfBinReader(TkvDXFConverter* AConv, int AGroupCodeSize)
    : TdxfReader(AConv), FGroupCodeSize(AGroupCodeSize == 1 ? 1 : 2)
{
}

void TdxfBinReader::StartTokenizer()
{
  TdxfReader::StartTokenizer();
  // The bytes after the sentinel tell the size of the codes only when the file starts with its first section
  // (comments may come first): the size taken is the one with which the first records parse up to a section, else
  // the one with which they parse at all, 2-byte codes first (reading a file of 1-byte codes so fails at its first
  // group), else the size the sentinel test gave.
  const TBinProbe probes[2] = {ProbeCodeSize(FPos, FLimit, 2), ProbeCodeSize(FPos, FLimit, 1)};
  for (const TBinProbe wanted : {bpOpensASection, bpParses})
    for (int i = 0; i < 2; ++i)
      if (probes[i] == wanted) {
        FGroupCodeSize = 2 - i;
        return;
      }
}

void TdxfBinReader::Next()
{
  DiscardBehind();
  FPrev = FPos;
  FCode = 0;
  FInt = 0;
  FDouble = 0;
  FHandle = 0;
  FValueSize = -1;
  if (FDataEnd || FPos >= FLimit) {
    SetDataEnd();
    return;
  }
  TBinGroup group;
  const TBinScan scan = ScanBinaryGroup(FPos, FLimit, FGroupCodeSize, group);
  FCode = group.Code;
  FValueStartPos = group.Value;
  switch (scan) {
    case bsGroup: break;
    case bsCutGroup: RaiseReadError(u"Unexpected end of the data inside a group");
    case bsCutText: RaiseReadError(u"Unexpected end of the data inside a text");
    case bsIllegal: {
      char offset[16];
      std::snprintf(offset, sizeof offset, "%.8x",
                    static_cast<unsigned>(20 + static_cast<uint64_t>(FValueStartPos - FStart)));
      RaiseReadError(u"Illegal group code " + IntToStr(FCode) + u" at " + AsciiToUnicode(offset));
    }
  }
  const uint8_t* value = group.Value;
  switch (group.Kind) {
    case bkText: FValueSize = static_cast<int32_t>(group.Size); break;
    case bkDouble: {
      const double number = std::bit_cast<double>(LittleEndian<uint64_t>(value));
      // No group holds a value that is not a finite number.
      FDouble = std::isfinite(number) ? number : 0;
      break;
    }
    case bkInt16: FInt = LittleEndian<int16_t>(value); break;
    case bkInt32: FInt = LittleEndian<int32_t>(value); break;
    case bkInt64:
      FInt = static_cast<int32_t>(std::clamp<int64_t>(LittleEndian<int64_t>(value),
                                                      std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
      break;
    case bkByte: FInt = *value; break;
    case bkChunk: {
      static constexpr char hex[] = "0123456789ABCDEF";
      FValue.resize(group.Size * 2);
      for (size_t i = 0; i < group.Size; ++i) {
        FValue[2 * i] = hex[value[i] >> 4];
        FValue[2 * i + 1] = hex[value[i] & 15];
      }
      FInt = static_cast<int32_t>(group.Size);
      break;
    }
    case bkIllegal: break;
  }
  CheckStopRequest();
}

double TdxfBinReader::FloatValue() { return FDouble; }
int32_t TdxfBinReader::IntValue() { return FInt; }

uint64_t TdxfBinReader::HandleValue() { return static_cast<uint64_t>(HexToInt64Def(TrimView(UValue()), 0)); }

UnicodeString TdxfBinReader::Where() const
{
  return u"at byte " + IntToStr(BinaryDXFSentinelSize + (FPrev - FStart));
}

UnicodeString TdxfBinReader::Shown() const { return u"group code " + IntToStr(FCode); }
