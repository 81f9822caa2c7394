#include "dxf/CADtoDXF.h"

#include <algorithm>
#include <array>
#include <utility>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "document/BufferedStream.h"
#include "document/DXFConv.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "platform/CodePages.h"

// ---------------------------------------------------------------------------------------------------------------
// Numbers.

namespace {

// Powers of ten that fit 64 bits exactly (up to 10^19).
constexpr uint64_t kPow10[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                               100000000ull, 1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull,
                               10000000000000ull, 100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                               100000000000000000ull, 1000000000000000000ull, 10000000000000000000ull};

// A positive value from 1e-8 up to 1e15 rounded to 15 significant digits (halves to even), exactly: ADigits gets the
// 15-digit integer and AExponent the power of ten of its first digit. False outside that range, where the general
// conversion serves.
bool RoundToFifteenDigits(double AValue, uint64_t& ADigits, int& AExponent)
{
  if (!(AValue >= 1e-8 && AValue < 1e15)) return false;
  uint64_t bits;
  std::memcpy(&bits, &AValue, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  const int shift = 1075 - biased;  // AValue = mantissa / 2^shift; 1 <= shift <= 80 in this range
  // The decimal exponent from the binary one (log10(2) ~ 0.30103); one correction step at most.
  int exponent = ((biased - 1023) * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int power = 14 - exponent;
    if (power < 0 || power > 19) return false;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kPow10[power];
    uint64_t whole = static_cast<uint64_t>(scaled >> shift);
    if (whole < kPow10[14]) {
      --exponent;
      continue;
    }
    if (whole >= kPow10[15]) {
      ++exponent;
      continue;
    }
    const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1))) ++whole;
    if (whole == kPow10[15]) {
      whole = kPow10[14];
      ++exponent;
    }
    ADigits = whole;
    AExponent = exponent;
    return true;
  }
  return false;
}

}  // namespace

int DXFFormatDouble(double AValue, char* ABuffer)
{
  // A value that is no number would make the file unreadable: it is written as 0.
  if (AValue == 0 || !std::isfinite(AValue)) {
    ABuffer[0] = '0';
    return 1;
  }
  char digits[20];
  int n = 0;
  int exponent = 0;
  uint64_t rounded = 0;
  if (RoundToFifteenDigits(std::fabs(AValue), rounded, exponent)) {
    // The digits that are not trailing zeros, two at a time.
    n = 15;
    while (rounded % 100 == 0) {
      rounded /= 100;
      n -= 2;
    }
    if (rounded % 10 == 0) {
      rounded /= 10;
      --n;
    }
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    int i = n;
    while (i >= 2) {
      const unsigned pair = static_cast<unsigned>(rounded % 100) * 2;
      rounded /= 100;
      digits[--i] = kPairs[pair + 1];
      digits[--i] = kPairs[pair];
    }
    if (i == 1) digits[0] = static_cast<char>('0' + rounded);
  } else {
    char sci[40];
    const auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(AValue), std::chars_format::scientific, 14);
    const char* p = sci;
    for (; p < res.ptr && *p != 'e'; ++p)
      if (*p != '.') digits[n++] = *p;
    if (p < res.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, exponent);
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  char* out = ABuffer;
  if (AValue < 0) *out++ = '-';
  const int pointPos = exponent + 1;  // digits before the decimal point
  if (pointPos > 15 || pointPos < -4) {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, static_cast<size_t>(n - 1));
      out += n - 1;
    }
    *out++ = 'E';
    if (exponent < 0) *out++ = '-';
    out = std::to_chars(out, out + 8, std::abs(exponent)).ptr;
  } else if (pointPos <= 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -pointPos; ++i) *out++ = '0';
    std::memcpy(out, digits, static_cast<size_t>(n));
    out += n;
  } else if (n <= pointPos) {
    std::memcpy(out, digits, static_cast<size_t>(n));
    out += n;
    for (int i = n; i < pointPos; ++i) *out++ = '0';
  } else {
    std::memcpy(out, digits, static_cast<size_t>(pointPos));
    out += pointPos;
    *out++ = '.';
    std::memcpy(out, digits + pointPos, static_cast<size_t>(n - pointPos));
    out += n - pointPos;
  }
  return static_cast<int>(out - ABuffer);
}

std::string DXFFormatDouble(double AValue)
{
  char buf[40];
  return std::string(buf, static_cast<size_t>(DXFFormatDouble(AValue, buf)));
}

UnicodeString DXFArrowName(int AKind, TkvDWGVersion AVersion)
{
  static const char16_t* const names[] = {
      u"",         u"ClosedBlank", u"Closed",     u"Dot",         u"ArchTick", u"Oblique",    u"Open",
      u"Origin",   u"Origin2",     u"Open90",     u"Open30",      u"DotSmall", u"DotBlank",   u"Small",
      u"BoxBlank", u"BoxFilled",   u"DatumBlank", u"DatumFilled", u"Integral", u"_USERARROW", u"None"};
  if (AKind < 0 || AKind > 20) return u"";
  // Kind 19 is a user's block: where its name is not known, the name of the kind stands for it.
  if (AKind == 0 || AKind == 19 || AVersion >= acR13) return names[AKind];
  return ArrowBlockName(AKind);
}

namespace {

void AppendHex(std::string& AOut, uint64_t AValue)
{
  char buf[20];
  const auto res = std::to_chars(buf, buf + sizeof buf, AValue, 16);
  for (char* c = buf; c < res.ptr; ++c) AOut += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The writer.

TkvCADtoDXF::TkvCADtoDXF(TkvCADImage* APicture) : TkvCADDirectExport(APicture) { FConverImageToOLE = true; }

TkvCADtoDXF::~TkvCADtoDXF() = default;

void TkvCADtoDXF::RaiseError(const UnicodeString& AMessage) const { throw plat::EWriteError(AMessage); }

void TkvCADtoDXF::ResetExportData()
{
  TkvCADDirectExport::ResetExportData();
  FBlockList.clear();
  FBlockRecordsListExported.clear();
  FGivenHandles.clear();
  FDrawnFormBlocks.clear();
  FUndefinedCodeValues = FUndefinedCodeExample = 0;
}

uint64_t TkvCADtoDXF::ObjectHandle(const TkvDXFEntity* AObject)
{
  if (!AObject) return 0;
  if (AObject->GetHandle() != 0) return AObject->GetHandle();
  auto [it, added] = FGivenHandles.try_emplace(AObject, 0);
  if (added) it->second = NextHandle();
  return it->second;
}

uint64_t TkvCADtoDXF::WrittenHandleOf(const TkvDXFEntity* AEntity)
{
  if (!AEntity) return 0;
  uint64_t handle = AEntity->GetHandle();
  if (handle == 0)
    if (const auto given = FGivenHandles.find(AEntity); given != FGivenHandles.end()) handle = given->second;
  return handle != 0 && FWrittenEntityHandles.Contains(handle) ? handle : 0;
}

int TkvCADtoDXF::LineWeightToCode(bool, double AWeight) const { return LineWeightMMToCode(AWeight); }

UnicodeString TkvCADtoDXF::MakeDimBlockName(const UnicodeString& AName) const
{
  if (AName.find(u"kvDim") != UnicodeString::npos && !AName.starts_with(u'*')) return u"*" + AName;
  return AName;
}

namespace {

// Whether a code page holds every character of a text exactly (C1 control characters never count as held).
bool CodePageHolds(int ACodePage, std::u16string_view AText)
{
  for (const char16_t c : AText)
    if (c >= 0x80 && c <= 0x9F) return false;
  return EncodeUnicodeEscapes(AText, ACodePage).find("\\U+") == std::string::npos;
}

// The ANSI code pages a drawing's names may need, the double-byte ones first.
constexpr int NameCodePages[] = {936, 950, 932, 949, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874};

}  // namespace

int TkvCADtoDXF::CodePageForNames(int ACodePage) const
{
  std::vector<UnicodeString> names;
  if (const TkvDXFConverter* document = GetConverter())
    for (const TConvSection section : {csLayers, csBlocks, csStyles, csLTypes, csDimStyles})
      if (const TkvDXFGroup* group = document->GetSection(section))
        for (int i = 0; i < group->GetCount(); ++i)
          if (const TkvDXFEntity* item = group->GetEntity(i))
            if (UnicodeString name = item->GetName(); !CodePageHolds(ACodePage, name)) names.push_back(std::move(name));
  if (names.empty()) return ACodePage;
  for (const int codePage : NameCodePages)
    if (plat::IsCodePageSupported(codePage) &&
        std::all_of(names.begin(), names.end(), [&](const UnicodeString& AName) { return CodePageHolds(codePage, AName); }))
      return codePage;
  return ACodePage;
}

void TkvCADtoDXF::NoteImagesAsOle(int ACount)
{
  FContentOleByImage = true;
  (void)ACount;  // the OLEFRAME variable of the OBJECTS section comes with that section's writer
}

UnicodeString TkvCADtoDXF::GetVersionString() const { return DWGVersionString(FVersion); }

int TkvCADtoDXF::GetTargetCodePage() const
{
  const TkvDXFConverter* document = GetConverter();
  const int codePage = document ? document->GetCodePage() : 0;
  return codePage != 0 && plat::IsCodePageSupported(codePage) ? codePage : plat::AnsiCodePage();
}

// --- Lines ----------------------------------------------------------------------------------------------------------

namespace {

// The composed lines go to the stream once they fill this much.
constexpr size_t kLinesPiece = 16384;

}  // namespace

void TkvCADtoDXF::BeginGroup(int ACode)
{
  // A group 0 ends the record before it: what it owes of its entries and extended data goes first.
  if (ACode == 0) {
    if (!FRecordEntries.empty()) CloseRecordEntries();
    if (FXDataRecord) CloseRecordExtData();
    FXDataWritten.clear();
    FDictionaryKeys.clear();
  }
  // The code right-aligned in three columns; the codes of the format (below 1100) from a table made once.
  struct TCodeLine {
    char Text[8];
    uint8_t Size;
  };
  static const std::array<TCodeLine, 1100> kCodeLines = [] {
    std::array<TCodeLine, 1100> lines{};
    for (int code = 0; code < 1100; ++code) {
      char* out = lines[static_cast<size_t>(code)].Text;
      const auto res = std::to_chars(out + 3, out + 7, code);
      char* start = out + 3;
      for (auto len = res.ptr - (out + 3); len < 3; ++len) *--start = ' ';
      // Shift to the front: at most four digits, so the line fits eight characters.
      const auto size = static_cast<size_t>(res.ptr - start);
      std::memmove(out, start, size);
      out[size] = '\r';
      out[size + 1] = '\n';
      lines[static_cast<size_t>(code)].Size = static_cast<uint8_t>(size + 2);
    }
    return lines;
  }();
  if (ACode >= 0 && ACode < 1100) {
    const TCodeLine& line = kCodeLines[static_cast<size_t>(ACode)];
    FLine.append(line.Text, line.Size);
    return;
  }
  char buf[24];
  char* const digits = buf + 3;
  const auto res = std::to_chars(digits, buf + sizeof buf - 2, ACode);
  char* start = digits;
  for (auto len = res.ptr - digits; len < 3; ++len) *--start = ' ';
  char* end = res.ptr;
  *end++ = '\r';
  *end++ = '\n';
  FLine.append(start, end);
}

void TkvCADtoDXF::EndValue()
{
  FLine += "\r\n";
  if (FLine.size() >= kLinesPiece) Flush();
}

void TkvCADtoDXF::Flush()
{
  if (FLine.empty()) return;
  FStream->WriteBuffer(FLine.data(), static_cast<int64_t>(FLine.size()));
  FWritten += static_cast<int64_t>(FLine.size());
  FLine.clear();
}

void TkvCADtoDXF::AppendEncoded(std::u16string_view AValue)
{
  bool plain = true;
  bool breaks = false;
  // No value of a text DXF holds a control character but the tab (a raw line break would shift every later group):
  // the caret form stands for it ("^J", "^E"; "^?" for DEL), as the format writes them.
  const auto control = [](char16_t c) { return (c < 0x20 && c != u'\t') || c == 0x7F; };
  for (const char16_t c : AValue) {
    if (c >= 0x80) plain = false;
    if (control(c)) breaks = true;
  }
  UnicodeString safe;
  if (breaks) {
    safe.reserve(AValue.size() + 4);
    for (const char16_t c : AValue) {
      if (control(c)) {
        safe += u'^';
        safe += c == 0x7F ? u'?' : static_cast<char16_t>(c + 64);
      } else {
        safe += c;
      }
    }
    AValue = safe;
  }
  if (plain) {
    for (const char16_t c : AValue) FLine += static_cast<char>(c);
  } else if (FUtf8) {
    FLine += UnicodeToUtf8(AValue);
  } else {
    // A control character of the C1 range (U+0080 to U+009F) goes as an escape: code pages such as 1252 leave the
    // bytes it would take undefined, and readers of those code pages refuse them.
    size_t start = 0;
    for (size_t i = 0; i <= AValue.size(); ++i) {
      if (i < AValue.size() && (AValue[i] < 0x80 || AValue[i] > 0x9F)) continue;
      FLine += EncodeUnicodeEscapes(AValue.substr(start, i - start), FCodePage);
      if (i < AValue.size()) {
        char escape[8];
        std::snprintf(escape, sizeof(escape), "\\U+%04X", static_cast<unsigned>(AValue[i]));
        FLine += escape;
      }
      start = i + 1;
    }
  }
}

// --- Group writers --------------------------------------------------------------------------------------------------

void TkvCADtoDXF::AddCode(int ACode)
{
  BeginGroup(ACode);
  Flush();
}

void TkvCADtoDXF::AddFloat(int ACode, double AValue)
{
  BeginGroup(ACode);
  char buf[40];
  FLine.append(buf, static_cast<size_t>(DXFFormatDouble(AValue, buf)));
  EndValue();
}

void TkvCADtoDXF::AddInt(int ACode, int64_t AValue)
{
  BeginGroup(ACode);
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, AValue);
  FLine.append(buf, res.ptr);
  EndValue();
}

size_t TkvCADtoDXF::EncodedSize(std::u16string_view AValue)
{
  const size_t start = FLine.size();
  AppendEncoded(AValue);
  const size_t size = FLine.size() - start;
  FLine.resize(start);
  return size;
}

void TkvCADtoDXF::AddString(int ACode, std::u16string_view AValue)
{
  if (ACode == 1001) FXDataWritten.emplace_back(AValue);
  BeginGroup(ACode);
  const size_t start = FLine.size();
  AppendEncoded(AValue);
  if (FLine.size() - start > MaxValueBytes()) {
    FLine.resize(start);
    // Every unit takes a byte at least: the prefix that fits is no longer than MaxValueBytes units.
    const size_t units = FittingPrefixLength(AValue.substr(0, MaxValueBytes()), MaxValueBytes(),
                                             [this](std::u16string_view APrefix) { return EncodedSize(APrefix); });
    AppendEncoded(AValue.substr(0, units));
    WarnTextCut(RecordLabel());
  }
  EndValue();
}

UnicodeString TkvCADtoDXF::RecordLabel() const
{
  if (FRecordObject) return WarningLabel(FRecordObject);
  UnicodeString label = AsciiToUnicode(FRecordName);
  if (FRecordHandle != 0) label += u" " + IntToHex(FRecordHandle, 1);
  return label;
}

void TkvCADtoDXF::AddAscii(int ACode, std::string_view AValue)
{
  if (ACode == 1001) FXDataWritten.emplace_back(AValue.begin(), AValue.end());
  if (ACode == 0) {
    // A record starts: the warnings of its values name it.
    FRecordName = AValue;
    FRecordObject = nullptr;
    FRecordHandle = 0;
  }
  BeginGroup(ACode);
  FLine += AValue;
  EndValue();
}

void TkvCADtoDXF::AddRawString(int ACode, std::string_view ABytes)
{
  BeginGroup(ACode);
  FLine += ABytes;
  if (FLine.size() >= kLinesPiece) Flush();
}

void TkvCADtoDXF::AddPoint2D(int ACode, const TFPoint& APoint)
{
  AddFloat(ACode, APoint.X);
  AddFloat(ACode + 10, APoint.Y);
}

void TkvCADtoDXF::AddPoint(int ACode, const TFPoint& APoint)
{
  AddFloat(ACode, APoint.X);
  AddFloat(ACode + 10, APoint.Y);
  AddFloat(ACode + 20, APoint.Z);
}

void TkvCADtoDXF::AddPointToOCS(int ACode, const TFPoint& APoint, const TFPoint& ANormal)
{
  TFPoint p = APoint;
  if (ANormal.X != 0 || ANormal.Y != 0 || ANormal.Z != 1) WCSToOCS(p, ANormal);
  AddPoint(ACode, p);
}

void TkvCADtoDXF::AddPointToWCS(int ACode, const TFPoint& APoint, const TFPoint& ANormal)
{
  TFPoint p = APoint;
  if (ANormal.X != 0 || ANormal.Y != 0 || ANormal.Z != 1) OCSToWCS(p, ANormal);
  AddPoint(ACode, p);
}

void TkvCADtoDXF::AddExtrusion(const TFPoint& ANormal)
{
  if (ANormal.X != 0 || ANormal.Y != 0 || ANormal.Z != 1) AddPoint(210, ANormal);
}

void TkvCADtoDXF::AddThickness(double AValue)
{
  if (AValue != 0) AddFloat(39, AValue);
}

void TkvCADtoDXF::AddLineWeight(double AWeight, const TkvDXFEntity* ARecord)
{
  // Every weight, 0 (0.00 mm, a weight of its own) included.
  if (FVersion >= acR2000)
    AddInt(370, LineWeightToCode(false, AWeight));
  else
    NoteWeightLoss(AWeight, ARecord ? ARecord : FRecordObject);
}

void TkvCADtoDXF::AddLineTypeName(const TkvDXFEntity* ALineType)
{
  if (ALineType) AddString(6, NameInFile(csLTypes, ALineType->GetName()));
}

void TkvCADtoDXF::AddColor(const TkvColorCAD& AColor, bool AVisible, const TkvDXFEntity* ARecord)
{
  const int sign = AVisible ? 1 : -1;
  // The index colour: of an index colour its number; of a true colour the index the file gave beside it, else the
  // nearest from 1 to 255. A colour value may hold the code of an index colour (by layer, by block, index 7: what a
  // DWG reader makes of a multiline style's element colours): that index, and no true colour.
  const int64_t index = ColorCADToIndex(AColor);
  if (!IsTrueColor(AColor)) {
    if (index != 256) AddInt(62, sign * index);
    return;
  }
  AddInt(62, sign * index);
  // True colours and their colour-book names came with R2004: before, the index colour alone, and the loss noted.
  const bool holds = FVersion >= acR2004;
  NoteColorLoss(AColor, ARecord ? ARecord : FRecordObject, holds, holds);
  if (!holds) return;
  const uint32_t bgr = AColor.Color;
  AddInt(420, static_cast<int64_t>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF)));
  if (!AColor.AlbumString.empty()) AddString(430, AColor.AlbumString.Text());
}

void TkvCADtoDXF::AddSubclass(std::string_view AName)
{
  // From R13: the records that R13 brought (ELLIPSE, SPLINE, MTEXT) are read by their subclass markers.
  if (FVersion < acR13) return;
  BeginGroup(100);
  FLine += "AcDb";
  FLine += AName;
  EndValue();
}

uint64_t TkvCADtoDXF::AddHandle(const TkvDXFEntity* AObject, int ACode, uint64_t AOwner)
{
  OpenRecordExtData(AObject);
  if (ACode == 5 || ACode == 105) FRecordObject = AObject;
  if (FVersion < acR13) return 0;
  return AddOwnHandle(AObject, ACode, AOwner);
}

uint64_t TkvCADtoDXF::AddOwnHandle(const TkvDXFEntity* AObject, int ACode, uint64_t AOwner)
{
  uint64_t handle = AObject ? AObject->GetHandle() : 0;
  if (handle == 0) handle = NextHandle();
  AddHandleValue(ACode, handle);
  AddAppData(AObject);
  AddXDictionary(AObject, handle);
  if (FVersion >= acR2000 && AOwner != 0) AddHandleValue(330, AOwner);
  return handle;
}

void TkvCADtoDXF::AddHandleValue(int ACode, uint64_t AHandle)
{
  if (ACode == 5 || ACode == 105) {
    if (FRecordHandle == 0) FRecordHandle = AHandle;
    FRecordHandles.Insert(AHandle);
  }
  BeginGroup(ACode);
  AppendHex(FLine, AHandle);
  EndValue();
}

void TkvCADtoDXF::AddSectionStart(std::string_view AName)
{
  AddAscii(0, "SECTION");
  AddAscii(2, AName);
  // The values written before the section's first record (the header variables) are named by the section.
  FRecordName = AName;
}

void TkvCADtoDXF::AddSectionEnd() { AddAscii(0, "ENDSEC"); }

void TkvCADtoDXF::AddTableStart(const TkvDXFEntity* AContainer, std::string_view AName)
{
  AddAscii(0, "TABLE");
  AddAscii(2, AName);
  AddHandle(AContainer, 5, 0);
  AddSubclass("SymbolTable");
}

void TkvCADtoDXF::AddTableEnd() { AddAscii(0, "ENDTAB"); }

void TkvCADtoDXF::AddTableRecordHeader(const TkvDXFEntity* AItem, std::string_view ARecord, int AFlags,
                                       int AHandleCode, const UnicodeString& AName, std::string_view ASubclass)
{
  AddAscii(0, ARecord);
  AddHandle(AItem, AHandleCode, 0);
  AddSubclass("SymbolTableRecord");
  AddSubclass(std::string(ASubclass) + "TableRecord");
  AddString(2, AName);
  if (AFlags >= 0) AddInt(70, AFlags);
}

int TkvCADtoDXF::GetSymbolFlags(int AFlags, const UnicodeString& AName, int ADefined, const char16_t* ALabel)
{
  constexpr int xref = 16 | 32 | 64;
  const int beyond = AFlags & ~(ADefined | xref);
  if (beyond != 0 && !FUndefinedEntryFlagsNamed) {
    FUndefinedEntryFlagsNamed = true;
    AddWarning(u"flags DXF does not define were left out: " + IntToStr(beyond) + u" of the " + ALabel + u" \"" +
               EscapeForMessage(AName, 64) + u"\"");
  }
  const int flags = AFlags & ADefined & ~xref;
  return AName.find(u'|') != UnicodeString::npos ? flags | xref : flags;
}

UnicodeString TkvCADtoDXF::GetLayerName(const TkvDXFEntity* AEntity) const
{
  const TkvDXFEntity* layer = AEntity ? AEntity->GetLayer() : nullptr;
  if (!layer || IsLinkObject(layer)) return u"0";
  UnicodeString name = NameInFile(csLayers, layer->GetName());
  return name.empty() ? UnicodeString(u"0") : name;
}

UnicodeString TkvCADtoDXF::BlockNameInFile(const UnicodeString& AName) const
{
  if (FVersion <= acR12) return UpperCase(R12NameOf(csBlocks, AName));
  return FVersion <= acR14 ? UpperCase(AName) : AName;
}

UnicodeString TkvCADtoDXF::NameInFile(TConvSection ASection, const UnicodeString& AName) const
{
  if (ASection == csBlocks) return BlockNameInFile(AName);
  if (FVersion <= acR12) return R12NameOf(ASection, AName);
  if (ASection == csDimStyles) return AName;
  // R13 and R14 hold no spaces and no "#" in the names of layers, line types and text styles: the save's table of
  // names keeps each changed one apart from the others.
  return FVersion <= acR14 ? R12NameOf(ASection, AName) : MakeValidName(AName);
}

UnicodeString TkvCADtoDXF::AppNameInFile(const UnicodeString& AName) const
{
  return FVersion <= acR12 ? R12NameOf(ConvSectionCount, AName) : AName;
}

UnicodeString TkvCADtoDXF::R12NameOf(int ATable, const UnicodeString& AName) const
{
  if (const auto table = FR12Names.find(ATable); table != FR12Names.end())
    if (const auto it = table->second.find(UpperCase(AName)); it != table->second.end()) return it->second;
  return R12Name(AName, ATable);
}

UnicodeString TkvCADtoDXF::R12Name(const UnicodeString& AName, int ATable) const
{
  const bool anonymous = (ATable == csBlocks || ATable == csDimStyles) && AName.starts_with(u'*');
  UnicodeString name = MakeValidName(anonymous ? AName.substr(1) : AName, FVersion);
  if (!anonymous) return name;
  if (name.size() >= R12NameMaxLength) name.resize(R12NameMaxLength - 1);
  return u"*" + name;
}

void TkvCADtoDXF::MakeR12Names()
{
  FR12Names.clear();
  if (FVersion > acR14) return;
  const bool r12 = FVersion <= acR12;
  const TkvDXFConverter* document = GetConverter();
  int changed = 0;
  UnicodeString example;
  // AKey's names in the order the table goes out: those R12 holds keep theirs, then the others take their R12 forms,
  // each the first of its form, "_2", "_3" ... that no name of the table has.
  const auto makeTable = [&](int AKey, const char16_t* AKind, const std::vector<UnicodeString>& ANames) {
    auto& names = FR12Names[AKey];
    std::unordered_set<UnicodeString> taken;
    std::vector<std::pair<UnicodeString, UnicodeString>> renamed;
    for (const UnicodeString& name : ANames) {
      const UnicodeString upper = UpperCase(name);
      if (names.contains(upper)) continue;
      UnicodeString valid = R12Name(name, AKey);
      if (valid == name) {
        names.emplace(upper, name);
        taken.insert(upper);
      } else {
        names.emplace(upper, UnicodeString());
        renamed.emplace_back(name, std::move(valid));
      }
    }
    for (auto& [name, valid] : renamed) {
      UnicodeString given = valid;
      for (int n = 2; taken.contains(UpperCase(given)); ++n) {
        const UnicodeString suffix = u"_" + IntToStr(n);
        given = valid.substr(0, r12 ? std::min(valid.size(), R12NameMaxLength - suffix.size()) : valid.size()) + suffix;
      }
      taken.insert(UpperCase(given));
      if (changed++ == 0)
        example = UnicodeString(AKind) + u" \"" + name + u"\" is written as \"" +
                  (AKey == csBlocks ? UpperCase(given) : given) + u"\"";
      names[UpperCase(name)] = std::move(given);
    }
  };
  // The table's names, then those of the entries the writer adds where the table lacks them (a name the table holds
  // keeps its spelling).
  const auto namesOf = [&](TConvSection ASection, std::initializer_list<const char16_t*> AAdded) {
    std::vector<UnicodeString> names;
    if (const TkvDXFGroup* table = document ? document->GetSection(ASection) : nullptr)
      for (int i = 0; i < table->GetCount(); ++i)
        if (const TkvDXFEntity* entry = table->GetEntity(i)) {
          // A shape file's style has no name in the file.
          if (ASection == csStyles && (entry->GetFlags() & 1) != 0) continue;
          names.push_back(entry->GetName());
        }
    names.insert(names.end(), AAdded.begin(), AAdded.end());
    return names;
  };
  // (R13 and R14: the tables whose names they hold otherwise, layers, line types and text styles.)
  if (r12) {
    std::vector<UnicodeString> applications{u"ACAD", u"AcDbAttr", FXDataAppName, OwnAppIDName()};
    for (const UnicodeString& name : XDataApplications()) applications.push_back(name);
    std::erase_if(applications, [](const UnicodeString& AName) { return AName.empty(); });
    makeTable(ConvSectionCount, u"application", applications);
  }
  makeTable(csStyles, u"text style", namesOf(csStyles, {u"STANDARD"}));
  // The line types go out with CONTINUOUS first.
  std::vector<UnicodeString> lineTypes = namesOf(csLTypes, {u"ByBlock", u"ByLayer", u"Continuous"});
  std::stable_partition(lineTypes.begin(), lineTypes.end(),
                        [](const UnicodeString& AName) { return SameText(AName, u"CONTINUOUS"); });
  makeTable(csLTypes, u"line type", lineTypes);
  makeTable(csLayers, u"layer", namesOf(csLayers, {u"0"}));
  if (r12) {
    makeTable(csDimStyles, u"dimension style", namesOf(csDimStyles, {u"STANDARD"}));
    std::vector<UnicodeString> blocks{GetModelSpaceName(), GetPaperSpaceName()};
    EnumExportBlocks([&](TkvDXFEntity*, const UnicodeString& AName, int) { blocks.push_back(AName); });
    makeTable(csBlocks, u"block", blocks);
  }
  if (changed > 0)
    AddWarning(IntToStr(changed) + u" name(s) were changed to names " + GetVersionString() + u" holds (" +
               (r12 ? u"letters, digits, \"$\", \"-\" and \"_\", at most 31 characters"
                    : u"no spaces, \"#\", \"?\" or \"\\\"") +
               u"): the " + example);
}

UnicodeString TkvCADtoDXF::TableEntryName(TConvSection ASection, const UnicodeString& AName) const
{
  const TkvDXFConverter* document = GetConverter();
  const TkvDXFGroup* table = document ? document->GetSection(ASection) : nullptr;
  if (const TkvDXFEntity* entry = table ? table->FindEntByName(AName) : nullptr)
    return NameInFile(ASection, entry->GetName());
  // The entries the TABLES writer adds to a table that lacks them.
  static constexpr std::pair<TConvSection, const char16_t*> Added[] = {
      {csLayers, u"0"},          {csLTypes, u"ByBlock"},  {csLTypes, u"ByLayer"},
      {csLTypes, u"Continuous"}, {csStyles, u"STANDARD"}, {csDimStyles, u"STANDARD"}};
  for (const auto& [section, name] : Added)
    if (section == ASection && SameText(AName, name)) return name;
  return NameInFile(ASection, AName);
}

TkvDXFBlockRecord* TkvCADtoDXF::FindBlockRecord(TkvDXFBlock* ABlock, const UnicodeString& AName) const
{
  if (ABlock) return ABlock->GetBlockRecord();
  if (const TkvDXFConverter* document = GetConverter())
    if (TkvDXFGroup* records = document->GetSection(csBlockRecords))
      if (auto* record = EntityAs<TkvDXFBlockRecord>(records->FindEntByName(AName))) {
        // A space block that belongs to no layout (the paper space of an R13 or R14 file, whose made layout went
        // again as empty) is written as the space without a layout: its record, with its handle and extension
        // dictionary, is the space's. EnumExportBlocks never writes such a block on its own.
        const TkvDXFBlock* block = record->GetBlock();
        if (!block || (!block->GetLayout() && IsSpaceBlockName(UpperCase(block->GetName())))) return record;
      }
  const auto it = FBlockList.find(UpperCase(AName));
  return it != FBlockList.end() ? it->second->GetBlockRecord() : nullptr;
}

TkvDXFBlockRecord* TkvCADtoDXF::CreateTempBlockRecord(TkvDXFBlock* ABlock, const UnicodeString& AName)
{
  if (TkvDXFBlockRecord* found = FindBlockRecord(ABlock, AName)) return found;
  const UnicodeString name = ABlock ? ABlock->GetName() : AName;
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(name);
  TkvDXFBlockRecord* record = block->GetBlockRecord();
  FBlockList[UpperCase(name)] = std::move(block);
  GetConverter()->Loads(record);
  return record;
}

uint64_t TkvCADtoDXF::FindBlockHandle(const TkvDXFEntity* AObject) const
{
  if (!AObject) return 0;
  if (const auto* block = dynamic_cast<const TkvDXFBlock*>(AObject)) {
    const TkvDXFBlockRecord* record = block->GetBlockRecord();
    return record && record->GetHandle() != 0 ? record->GetHandle() : block->GetHandle();
  }
  return AObject->GetHandle();
}

uint64_t TkvCADtoDXF::GetBlockHandle(const TkvDXFEntity* AObject)
{
  if (!AObject) return 0;
  const uint64_t handle = FindBlockHandle(AObject);
  RaiseErrorFmtIf(handle == 0, u"No handle: %s", {EntNameOfClassName(AObject->ClassType()->Name)});
  return handle;
}

// --- The body -------------------------------------------------------------------------------------------------------

void TkvCADtoDXF::WriteBody(plat::TStream& AStream)
{
  TBufferedStream stream(AStream, 1048576);
  struct TBodyScope {
    TkvCADtoDXF& Self;
    ~TBodyScope()
    {
      Self.FStream = nullptr;
      Self.FXDataRecord = nullptr;
      Self.FXRecordTrees.clear();
      Self.FPaperMode = false;
      Self.FEntityOwner = 0;
    }
  } scope{*this};
  FStream = &stream;
  FStartPos = AStream.Position();
  FWritten = 0;
  FLine.clear();
  FUtf8 = FVersion >= acR2007;
  FCodePage = FUtf8 ? GetTargetCodePage() : CodePageForNames(GetTargetCodePage());
  MakeR12Names();
  FBlockRecordsListExported.clear();
  FWrittenEntityHandles.Clear();
  FRecordHandles.Clear();
  FXDataRecord = nullptr;
  FXDataWritten.clear();
  FXRecordTrees.clear();
  FRecordEntries.clear();
  FRecordName = "HEADER";
  FRecordObject = nullptr;
  FRecordHandle = 0;
  Progress(gfx::psStarting, 0);
  const int64_t handSeedPos = WriteDXFHeader();
  Progress(gfx::psRunning, 1);
  WriteDXFClasses();
  WriteDXFTables();
  Progress(gfx::psRunning, 9);
  WriteDXFBlocks();
  Progress(gfx::psRunning, 34);
  WriteDXFEntities();
  Progress(gfx::psRunning, 99);
  // R12 and older have no OBJECTS section: a reader of those versions takes the records there for entities without
  // their subclass markers and refuses the file.
  if (FVersion >= acR13) {
    WriteDXFObjects();
  } else {
    FreeImageDefs();
    WarnObjectsLeftOut();
  }
  if (FVersion < acR2000) WarnLayoutsLeftOut();
  WriteDXFThumbnail();
  WarnFitDataLeftOut(u"DXF before R2010");
  if (FUndefinedCodeValues > 0)
    AddWarning(IntToStr(FUndefinedCodeValues) + u" value(s) of extended data or XRECORDs under group codes DXF does not "
               u"define (such as " + IntToStr(FUndefinedCodeExample) + u") were left out");
  WarnLosses();
  WriteEOF(handSeedPos);
  Flush();
  stream.Close();
  Progress(gfx::psEnding, 100);
}

void TkvCADtoDXF::WriteDXFThumbnail()
{
  const TkvDXFConverter* document = GetConverter();
  if (!document || document->GetThumbnail().empty()) return;
  const std::vector<uint8_t>& thumbnail = document->GetThumbnail();
  // The THUMBNAILIMAGE section came with R2000.
  if (FVersion < acR2000) {
    AddWarning(u"the drawing's thumbnail was left out: the version written holds none");
    return;
  }
  AddSectionStart("THUMBNAILIMAGE");
  AddInt(90, static_cast<int64_t>(thumbnail.size()));
  AddBinaryChunks(thumbnail.data(), thumbnail.size(), 310, 127);
  AddSectionEnd();
}

void TkvCADtoDXF::WriteEOF(int64_t AHandSeedPos)
{
  AddAscii(0, "EOF");
  if (AHandSeedPos <= 0) return;
  Flush();
  FStream->Seek(AHandSeedPos, plat::soBeginning);
  const uint64_t seed = NextHandle();
  BeginGroup(5);
  char hex[20];
  const auto res = std::to_chars(hex, hex + sizeof hex, seed, 16);
  const auto len = res.ptr - hex;
  for (auto i = len; i < 16; ++i) FLine += '0';
  for (char* c = hex; c < res.ptr; ++c) FLine += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
  EndValue();
}
