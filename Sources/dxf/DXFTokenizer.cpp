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
#include <utility>

#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "platform/CodePages.h"

namespace {

bool IsDigit(uint8_t C) { return C >= '0' && C <= '9'; }
bool IsLineEnd(uint8_t C) { return C == '\r' || C == '\n'; }

// The integers of a text file saturate here rather than overflow: a long run of digits is beyond every field.
constexpr uint64_t IntegerSaturation = uint64_t{1} << 40;

// The integer codes whose values the format keeps in 16 bits (in binary files they take two bytes); the others take
// 32 bits.
bool Is16BitCode(int32_t ACode)
{
  const auto in = [ACode](int32_t A, int32_t B) { return ACode >= A && ACode <= B; };
  return in(60, 79) || in(170, 179) || in(270, 290) || in(370, 389) || in(400, 409) || in(1060, 1070);
}

bool FitsCodeField(int32_t ACode, int64_t AValue)
{
  if (Is16BitCode(ACode)) return AValue >= INT16_MIN && AValue <= INT16_MAX;
  return AValue >= INT32_MIN && AValue <= INT32_MAX;
}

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

// The text as ASCII for a number's parse; empty (no number) for a character beyond ASCII.
std::string NarrowNumberText(std::u16string_view AText)
{
  std::string narrow;
  narrow.reserve(AText.size());
  for (const char16_t c : AText) {
    if (c >= 0x80) return {};
    narrow.push_back(static_cast<char>(c));
  }
  return narrow;
}

// A number that is the whole text (an optional sign, then a decimal integer of 32 bits, or a finite decimal number
// with a point and an exponent); false and 0 otherwise.
template <class T>
bool WholeTextNumber(std::u16string_view AText, T& AValue)
{
  const std::string narrow = NarrowNumberText(AText);
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  if (first != last && *first == '+') ++first;
  AValue = 0;
  const auto [ptr, ec] = std::from_chars(first, last, AValue);
  if (ec == std::errc() && ptr == last && first != last && std::isfinite(static_cast<double>(AValue))) return true;
  AValue = 0;
  return false;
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

int64_t TdxfReader::ParseInteger(bool& AWellFormed)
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
  AWellFormed = digits;
  if (!digits) return 0;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

double TdxfReader::ParseFloat(TBadValue& ABad)
{
  // Digits, a point (or a comma) and more digits, an exponent; nothing else stands in a number but the spaces after
  // it.
  FNumber.clear();
  FDecimalComma = false;
  bool negative = false;
  if (*FPos == '-' || *FPos == '+') negative = *FPos++ == '-';
  bool digits = false;
  int64_t integerDigits = 0;  // without leading zeros: the size of the number, for one beyond the range of a double
  while (IsDigit(*FPos)) {
    if (integerDigits > 0 || *FPos != '0') ++integerDigits;
    FNumber.push_back(static_cast<char>(*FPos++));
    digits = true;
  }
  if (*FPos == '.' || *FPos == ',') {
    FDecimalComma = *FPos++ == ',';
    FNumber.push_back('.');
    while (IsDigit(*FPos)) {
      FNumber.push_back(static_cast<char>(*FPos++));
      digits = true;
    }
  }
  bool wellFormed = digits;
  int64_t exponent = 0;
  if (*FPos == 'E' || *FPos == 'e') {
    ++FPos;
    FNumber.push_back('e');
    bool exponentNegative = false;
    if (*FPos == '-' || *FPos == '+') {
      exponentNegative = *FPos == '-';
      FNumber.push_back(static_cast<char>(*FPos++));
    }
    bool exponentDigits = false;
    while (IsDigit(*FPos)) {
      exponent = std::min<int64_t>(exponent * 10 + (*FPos - '0'), 1 << 20);
      FNumber.push_back(static_cast<char>(*FPos++));
      exponentDigits = true;
    }
    if (exponentNegative) exponent = -exponent;
    wellFormed = wellFormed && exponentDigits;
  }
  if (*FPos == ' ') SkipSpaces();
  wellFormed = wellFormed && AtLineEnd();
  SkipLine();
  ABad = bvNone;
  if (!wellFormed) {
    ABad = bvNoNumber;
    return 0;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(FNumber.data(), FNumber.data() + FNumber.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double is as good as 0; too large is no number a drawing holds.
    if (integerDigits + exponent > 0) ABad = bvNotFinite;
    return 0;
  }
  if (ec != std::errc() || !std::isfinite(value)) {
    ABad = bvNotFinite;
    return 0;
  }
  return negative ? -value : value;
}

uint64_t TdxfReader::ParseHandle(TBadValue& ABad)
{
  const TkvSourcePos start = FPos;
  uint64_t value = 0;
  int digits = 0;
  for (int digit; (digit = HexDigitValue(*FPos)) >= 0; ++FPos) {
    value = value * 16 + static_cast<unsigned>(digit);
    if (digits > 0 || digit != 0) ++digits;
  }
  const bool any = FPos != start;
  if (*FPos == ' ') SkipSpaces();
  ABad = bvNone;
  // No digits, something else after them, or more than 64 bits of them.
  if (!AtLineEnd() || !any || digits > 16) {
    ABad = bvNoHandle;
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
  FValueBad = bvNone;
  FValueBadNoted = false;
  if (FDataEnd || FPos >= FLimit) {
    SetDataEnd();
    return;
  }
  // The group-code line.
  SkipSpaces();
  const TkvSourcePos codeStart = FPos;
  bool wellFormed = false;
  const int64_t code = ParseInteger(wellFormed);
  const TkvSourcePos codeEnd = FPos;
  if (*FPos == '\r') ++FPos;
  if (*FPos == '\n') ++FPos;
  ++FLine;
  if (!wellFormed || code < GroupCodeFirst || code > GroupCodeLast) {
    const std::string_view text(reinterpret_cast<const char*>(codeStart), static_cast<size_t>(codeEnd - codeStart));
    RaiseReadError(u"Invalid group code \"" + TextForMessage(text, 32) + u"\"");
  }
  FCode = static_cast<int32_t>(code);
  // The value line: its text starts here, leading spaces included. A file cut after a group code ends there.
  FValueStartPos = FPos;
  if (FPos >= FLimit) {
    SetDataEnd();
    return;
  }
  SkipSpaces();
  switch (GroupCodeKinds[FCode]) {
    case gckInteger: {
      bool ok = false;
      const int64_t value = ParseInteger(ok);
      FValueBad = !ok ? bvNoNumber : !FitsCodeField(FCode, value) ? bvBeyondField : bvNone;
      FInt = FValueBad == bvNone ? static_cast<int32_t>(value) : 0;
      break;
    }
    case gckFloat: FDouble = ParseFloat(FValueBad); break;
    case gckHandle: FHandle = ParseHandle(FValueBad); break;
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
  // No DXF writes a decimal comma: a number that holds one is read as the writer meant it, and said so.
  if (FDecimalComma && GroupCodeKinds[FCode] == gckFloat && FValueBad == bvNone)
    FDecimalCommas.Note(Where(), BadValueText());
  // No text DXF holds a zero byte or a control character other than a tab (writers write "^J" and the like): one
  // in a value is damage, noted for the record it stands in. So is a number that fails, whether a record reader takes
  // it or not (a code damaged into another may give a value no reader asks for). A handle is noted only when it is
  // taken as one: group 5 of an R12 dimension style is a name. A record name that holds such bytes names no kind of
  // record, and is counted as such.
  if (FCode != 0) NoteDamagedValue(GroupCodeKinds[FCode] != gckHandle);
  CheckPointCoordinates();
  CheckStopRequest();
}

void TdxfReader::SeekGroup(const TGroupMark& AMark)
{
  FPos = AMark.Pos;
  FLine = AMark.Line;
  FDataEnd = false;
  // Memory behind the read position is given back only as long as the read goes forward.
  FDiscardMark = nullptr;
  Next();
}

bool TdxfReader::ScanGroup(TGroupMark& AMark, int32_t& ACode, std::string_view& AValue) const
{
  // The lines as Next takes them: the code line, the value line and the empty lines after it.
  TkvSourcePos p = AMark.Pos;
  if (!p || p >= FLimit) return false;
  while (*p == ' ') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t code = 0;
  bool digits = false;
  for (; IsDigit(*p); ++p, digits = true) code = std::min<int64_t>(code * 10 + (*p - '0'), GroupCodeLast + 1);
  while (*p == ' ') ++p;
  if (negative) code = -code;
  if (!digits || !IsLineEnd(*p) || code < GroupCodeFirst || code > GroupCodeLast) return false;
  if (*p == '\r') ++p;
  if (*p == '\n') ++p;
  if (p >= FLimit) return false;
  const TkvSourcePos value = p;
  while (!IsLineEnd(*p)) ++p;
  AValue = {reinterpret_cast<const char*>(value), static_cast<size_t>(p - value)};
  do {
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
  } while (p < FLimit && IsLineEnd(*p));
  ACode = static_cast<int32_t>(code);
  AMark = {p, AMark.Line + 2};
  return true;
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
  if (Version() >= acR2007) {
    bool wellFormed = true;
    text = Utf8ToUnicode(bytes, &wellFormed);
    // A file of R2007 or later holds UTF-8: bytes that are none read as U+FFFD, which the drawing should know of
    // (each value once, however often it is taken).
    if (!wellFormed && FNotUtf8At != FPrev) {
      FNotUtf8At = FPrev;
      // The record it stands in, when the first is met (its handle as far as read).
      if (FNotUtf8.Count == 0 && FReading) FNotUtf8Record = FReading->RecordLabel();
      FNotUtf8.Note(Where(), EscapeForMessage(text, 40));
    }
    return text;
  }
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
  if (GroupCodeKinds[FCode] == gckInteger) {
    if (FValueBad != bvNone) NoteCurrentBadValue(FValueBad);
    return FInt;
  }
  if (!WholeTextNumber(TrimView(UValue()), FInt)) NoteCurrentBadValue(bvNoNumber);
  return FInt;
}

double TdxfReader::FloatValue()
{
  if (GroupCodeKinds[FCode] == gckFloat) {
    if (FValueBad != bvNone) NoteCurrentBadValue(FValueBad);
    return FDouble;
  }
  double value = 0;
  if (!WholeTextNumber(TrimView(UValue()), value)) NoteCurrentBadValue(bvNoNumber);
  return value;
}

uint64_t TdxfReader::HandleValue()
{
  if (GroupCodeKinds[FCode] == gckHandle) {
    if (FValueBad != bvNone) NoteCurrentBadValue(FValueBad);
    return FHandle;
  }
  return HandleOfText();
}

bool TdxfReader::ParseHandleText(uint64_t& AHandle)
{
  const UnicodeString value16 = UValue();
  const std::u16string_view text = TrimView(value16);
  AHandle = static_cast<uint64_t>(HexToInt64Def(text, 0));
  // "0" and runs of zeros are the null handle; anything else that reads as 0 was no handle.
  return AHandle != 0 || (!text.empty() && text.find_first_not_of(u'0') == std::u16string_view::npos);
}

uint64_t TdxfReader::HandleOfText()
{
  uint64_t handle = 0;
  if (!ParseHandleText(handle)) NoteCurrentBadValue(bvNoHandle);
  return handle;
}

uint64_t TdxfReader::RecordHandleValue(bool& AValid)
{
  uint64_t handle = 0;
  if (GroupCodeKinds[FCode] == gckHandle && !IsBinary()) {
    AValid = FValueBad == bvNone;
    handle = FHandle;
  } else {
    AValid = ParseHandleText(handle);
  }
  // The record says so itself: the value is not noted as a bad value of the record.
  if (!AValid) FValueBadNoted = true;
  return AValid ? handle : 0;
}

void TdxfReader::NoteDamagedValue(bool ANumberFailed)
{
  bool zero = false, control = false;
  for (TkvSourcePos p = FValueStartPos, end = FValueStartPos + FValueSize; p < end; ++p)
    if (IsStrayControlCharacter(*p) || *p == 0x7F) (*p == 0 ? zero : control) = true;
  if (zero)
    NoteCurrentBadValue(bvZeroByte);
  else if (FValueBad != bvNone && ANumberFailed)
    NoteCurrentBadValue(FValueBad);
  else if (control && FValueBad == bvNone)
    NoteCurrentBadValue(bvControlCharacter);
}

namespace {

// The place of a point's X code among 10-18, 110-112, 210 and 1010-1013 (each followed by its Y, ten above it); -1
// for any other code.
int PointSlot(int32_t ACode)
{
  if (ACode >= 10 && ACode <= 18) return ACode - 10;
  if (ACode >= 110 && ACode <= 112) return ACode - 110 + 9;
  if (ACode == 210) return 12;
  if (ACode >= 1010 && ACode <= 1013) return ACode - 1010 + 13;
  return -1;
}

// The X code of a place.
int32_t PointXCode(int ASlot)
{
  return ASlot < 9 ? 10 + ASlot : ASlot < 12 ? 110 + ASlot - 9 : ASlot == 12 ? 210 : 1010 + ASlot - 13;
}

}  // namespace

void TdxfReader::CheckPointCoordinates()
{
  // The end of the data (a file cut short, whose warning says what it lacks) completes no record.
  if (FDataEnd || FCode == 0 || FCode == 9) {
    for (int slot = 0; FPointSlotsGiven != 0 && slot < PointSlots; ++slot) {
      if (!(FPointSlotsGiven & (1u << slot))) continue;
      TPointCodes& given = FPointCodes[slot];
      const int32_t x = PointXCode(slot);
      // The coordinate given is kept for the record, read as 0 in the place of the one missing.
      if (!FDataEnd && given.Xs > given.Ys)
        NoteBadValue(WhereAt(given.XWhere), x, bvNoY, FloatToStr(given.XValue), {}, 0, true);
      else if (!FDataEnd && given.Ys > given.Xs && x < 1010)
        NoteBadValue(WhereAt(given.YWhere), x + 10, bvNoX, FloatToStr(given.YValue), {}, 0, true);
      else if (!FDataEnd && given.Zs > 0 && given.Xs == 0 && given.Ys == 0)
        NoteBadValue(WhereAt(given.ZWhere), x + 20, bvNoXY, FloatToStr(given.ZValue), {}, 0, true);
      given = TPointCodes();
    }
    FPointSlotsGiven = 0;
    return;
  }
  int slot = PointSlot(FCode);
  const bool x = slot >= 0;
  if (!x) slot = PointSlot(FCode - 10);
  if (slot < 0) {
    // A Z: one given without its X and Y is named (38 is an entity's elevation, a value of its own).
    slot = FCode == 38 ? -1 : PointSlot(FCode - 20);
    if (slot < 0) return;
    FPointSlotsGiven |= 1u << slot;
    TPointCodes& given = FPointCodes[slot];
    if (given.Zs++ == 0) {
      given.ZWhere = Position();
      given.ZValue = FDouble;
    }
    return;
  }
  FPointSlotsGiven |= 1u << slot;
  TPointCodes& given = FPointCodes[slot];
  if (x) {
    // An X while the one before it still lacks its Y: that one is kept as the X without a Y.
    given.XLone = given.XLone || given.Xs > given.Ys;
    if (!given.XLone) {
      given.XWhere = Position();
      given.XValue = FDouble;
    }
    ++given.Xs;
  } else {
    // A Y with no X left for it is kept as the Y without an X.
    if (!given.YLone) {
      given.YWhere = Position();
      given.YValue = FDouble;
      given.YLone = given.Ys >= given.Xs;
    }
    ++given.Ys;
  }
}

void TdxfReader::NoteCurrentBadValue(TBadValue ABad)
{
  if (FValueBadNoted || ABad == bvNone) return;
  FValueBadNoted = true;
  UnicodeString field;
  if (ABad == bvBeyondField) field = Is16BitCode(FCode) ? u"a 16-bit integer" : u"a 32-bit integer";
  // A text is kept as it stands, whatever it holds: a control character in a name or a text, or a zero byte in one,
  // leaves nothing out (a name that holds one is renamed once the read is over).
  const TkvGroupCodeKind kind = GroupCodeKinds[FCode];
  const bool text = kind != gckInteger && kind != gckFloat && kind != gckHandle;
  // A header variable's name (group 9) is the next variable's, not a value of the one before it.
  const UnicodeString variable = FCode == 9 ? std::exchange(FHeaderVariable, {}) : UnicodeString();
  NoteBadValue(Where(), FCode, ABad, BadValueText(), field, 0,
               ABad == bvControlCharacter || (ABad == bvZeroByte && text));
  if (FCode == 9) FHeaderVariable = variable;
  FPendingBad.back().At = FPrev;
}

bool TdxfReader::NumberFailed() const
{
  const TkvGroupCodeKind kind = GroupCodeKinds[FCode];
  return (kind == gckInteger || kind == gckFloat) && FValueBad != bvNone;
}

UnicodeString TdxfReader::WhereAt(int64_t APosition) const { return u"on line " + IntToStr(APosition); }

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
  FValue.clear();
  FValueBad = bvNone;
  FValueBadNoted = false;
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
    // A file cut inside a group ends before it.
    case bsCutGroup: case bsCutText:
      FPos = FLimit;
      SetDataEnd();
      return;
    case bsIllegal: {
      char offset[16];
      std::snprintf(offset, sizeof offset, "%.8x",
                    static_cast<unsigned>(20 + static_cast<uint64_t>(FValueStartPos - FStart)));
      RaiseReadError(u"Illegal group code " + IntToStr(FCode) + u" at " + AsciiToUnicode(offset));
    }
  }
  const uint8_t* value = group.Value;
  switch (group.Kind) {
    // A binary text may hold any byte but NUL (a tolerance's text holds its line ends as they are).
    case bkText: FValueSize = static_cast<int32_t>(group.Size); break;
    case bkDouble: {
      const double number = std::bit_cast<double>(LittleEndian<uint64_t>(value));
      // No group holds a value that is not a finite number: it reads as 0, and says so when it is taken.
      FDouble = std::isfinite(number) ? number : 0;
      if (!std::isfinite(number)) {
        FValueBad = bvNotFinite;
        FValue = std::isnan(number) ? "nan" : number > 0 ? "inf" : "-inf";
      }
      break;
    }
    case bkInt16: FInt = LittleEndian<int16_t>(value); break;
    case bkInt32: FInt = LittleEndian<int32_t>(value); break;
    case bkInt64: {
      // A 64-bit number (160-169, such as $REQUIREDVERSIONS) is kept whole as its text; the integer is clamped.
      const int64_t number = LittleEndian<int64_t>(value);
      FInt = static_cast<int32_t>(std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
      FValue = std::to_string(number);
      break;
    }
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
  CheckPointCoordinates();
  CheckStopRequest();
}

bool TdxfBinReader::ScanGroup(TGroupMark& AMark, int32_t& ACode, std::string_view& AValue) const
{
  const uint8_t* p = AMark.Pos;
  TBinGroup group;
  if (!p || ScanBinaryGroup(p, FLimit, FGroupCodeSize, group) != bsGroup) return false;
  ACode = group.Code;
  AValue = group.Kind == bkText ? std::string_view(reinterpret_cast<const char*>(group.Value), group.Size)
                                : std::string_view();
  AMark.Pos = p;
  return true;
}

double TdxfBinReader::FloatValue()
{
  if (FValueBad != bvNone) NoteCurrentBadValue(FValueBad);
  return FDouble;
}

int32_t TdxfBinReader::IntValue() { return FInt; }

uint64_t TdxfBinReader::HandleValue() { return HandleOfText(); }

int64_t TdxfBinReader::Position() const { return BinaryDXFSentinelSize + (FPrev - FStart); }

UnicodeString TdxfBinReader::WhereAt(int64_t APosition) const { return u"at byte " + IntToStr(APosition); }

UnicodeString TdxfBinReader::Shown() const { return u"group code " + IntToStr(FCode); }
