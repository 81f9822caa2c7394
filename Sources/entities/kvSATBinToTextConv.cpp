// SAB to SAT: the tags of the binary form and the text each gives.
#include "entities/kvSATBinToTextConv.h"

#include <cstring>

#include "foundation/kvFunctionText.h"

// Turns a block of tagged binary records into text lines, one per record. Init keeps a copy of the
// block only if IsSABData accepts its signature; Convert then finds the first "body" and calls
// ReadRecord until the copy is used up. The read position belongs to Convert and is advanced
// through a reference by TSabReader, so each record starts where the last one stopped. Init has to
// come before Convert, because a default-constructed object has neither a data buffer nor a line
// list.
bool IsSABData(const void* AData, int64_t ASize)
{
  if (IsACISBinaryData(AData, ASize)) return true;
  static constexpr char AsmSignature[] = "ASM BinaryFile";
  // The array size counts the closing zero, so 15 - 1 gives the 14 characters to compare.
  constexpr int64_t length = sizeof(AsmSignature) - 1;
  return AData && ASize > length && std::memcmp(AData, AsmSignature, length) == 0;
}

TkvSATBinToTxtConv::TkvSATBinToTxtConv() = default;

TkvSATBinToTxtConv::TkvSATBinToTxtConv(const void* AData, int64_t ASize) { Init(AData, ASize); }

TkvSATBinToTxtConv::~TkvSATBinToTxtConv() = default;

void TkvSATBinToTxtConv::Init(const void* AData, int64_t ASize)
{
  if (!FTextFile) FTextFile = std::make_unique<std::vector<UnicodeString>>();
  if (!FBinFile) FBinFile = std::make_unique<std::vector<uint8_t>>();
  FEofStr = u'#';
  FDelimiter = u' ';
  // Clearing comes before the signature test, so a rejected block leaves nothing of an earlier one
  // behind.
  Clear();
  if (IsSABData(AData, ASize)) {
    const auto* bytes = static_cast<const uint8_t*>(AData);
    FBinFile->assign(bytes, bytes + ASize);
  }
}

void TkvSATBinToTxtConv::Clear()
{
  if (FTextFile) FTextFile->clear();
  if (FBinFile) FBinFile->clear();
}

UnicodeString TkvSATBinToTxtConv::GetSatString(int AIndex) const
{
  if (!FTextFile || AIndex < 0 || AIndex >= static_cast<int>(FTextFile->size())) return UnicodeString();
  return (*FTextFile)[AIndex];
}

int TkvSATBinToTxtConv::SatStringCount() const { return FTextFile ? static_cast<int>(FTextFile->size()) : 0; }

UnicodeString TkvSATBinToTxtConv::SatText() const
{
  UnicodeString text;
  if (!FTextFile) return text;
  for (const UnicodeString& line : *FTextFile) {
    text += line;
    text += u"\r\n";
  }
  return text;
}

std::vector<UnicodeString> TkvSATBinToTxtConv::Lines() const
{
  return FTextFile ? *FTextFile : std::vector<UnicodeString>();
}

bool TkvSATBinToTxtConv::Convert(char16_t ADelimiter, char16_t AEofStr)
{
  if (!FBinFile || FBinFile->empty() || !FTextFile) return false;
  int64_t found = -1;
  if (!FindBytes(FBinFile->data(), "body", static_cast<int64_t>(FBinFile->size()), found, 4)) return false;
  FTextFile->clear();
  FDelimiter = ADelimiter;
  FEofStr = AEofStr;
  // Two bytes before "body": the tag and length bytes of the first body identifier.
  size_t pos = found >= 2 ? static_cast<size_t>(found - 2) : 0;
  bool anyText = false;
  // ReadRecord consumes at least the tag byte on each pass, so the loop ends on any data.
  while (pos < FBinFile->size()) {
    UnicodeString line = ReadRecord(pos);
    anyText = anyText || !line.empty();
    FTextFile->push_back(std::move(line));
  }
  if (!anyText) return false;
  FTextFile->insert(FTextFile->begin(), u"ACIS File Header");
  return true;
}

namespace {

// A cursor over the data: fixed-size reads past the end give zero bytes, string reads take what remains.
struct TSabReader {
  const std::vector<uint8_t>& Data;
  size_t& Pos;

  bool AtEnd() const { return Pos >= Data.size(); }
  size_t Remaining() const { return AtEnd() ? 0 : Data.size() - Pos; }
  void ReadFixed(void* AOut, size_t ACount)
  {
    std::memset(AOut, 0, ACount);
    const size_t n = std::min(ACount, Remaining());
    if (n) std::memcpy(AOut, Data.data() + Pos, n);
    // The position moves by the full count even past the end: 8 bytes asked with 3 left puts it 5
    // beyond. AtEnd therefore tests with >=, and Remaining checks AtEnd before it subtracts.
    Pos += ACount;
  }
  uint8_t Byte()
  {
    uint8_t v;
    ReadFixed(&v, 1);
    return v;
  }
  uint16_t Word()
  {
    uint8_t b[2];
    ReadFixed(b, 2);
    // The low byte comes first: 34 12 (hex) gives 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t DWord()
  {
    uint8_t b[4];
    ReadFixed(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  }
  double Double()
  {
    uint8_t b[8];
    ReadFixed(b, 8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  float Single()
  {
    const uint32_t bits = DWord();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // The bytes of a string of the given length, clamped to what remains.
  std::string_view Bytes(uint64_t ALength)
  {
    // The minimum is taken in 64 bits before narrowing, so a huge length cannot wrap to a small
    // one.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(ALength, Remaining()));
    // The view points into Data and holds only while that buffer is unchanged. A position past the
    // end is replaced by the end, which keeps the pointer within the buffer.
    std::string_view s(reinterpret_cast<const char*>(Data.data()) + (AtEnd() ? Data.size() : Pos), n);
    Pos += n;
    return s;
  }
};

}  // namespace

UnicodeString TkvSATBinToTxtConv::ReadRecord(size_t& APos)
{
  TSabReader in{*FBinFile, APos};
  UnicodeString line;
  // Set by an "intcurve" sub-identifier and kept across other tokens until tag 21 uses it.
  bool intcurveMark = false;
  const auto token = [&](std::u16string_view AText) {
    line += AText;
    line += FDelimiter;
  };
  const auto number = [&](double AValue) { token(FloatToStr(AValue)); };
  const auto text = [&](std::string_view ABytes) { return CodePageToWideString(ABytes, FCodePage); };
  while (!in.AtEnd()) {
    const uint8_t tag = in.Byte();
    if (in.AtEnd()) break;  // a tag at the very end is not used
    switch (tag) {
      case 2: token(IntToStr(in.Byte())); break;
      case 3: token(IntToStr(in.Word())); break;
      // The cast to signed makes FF FF FF FF read as -1.
      case 4: token(IntToStr(static_cast<int32_t>(in.DWord()))); break;
      case 5: number(in.Single()); break;
      case 6: number(in.Double()); break;
      case 7: {
        const uint8_t n = in.Byte();
        const std::string_view s = in.Bytes(n);
        if (s.empty()) token(u"");
        else token(IntToStr(n) + u" " + text(s));
        break;
      }
      case 8: token(text(in.Bytes(in.Word()))); break;
      case 9: token(text(in.Bytes(in.DWord()))); break;
      case 10: token(u"reversed"); break;
      case 11: token(u"forward"); break;
      case 12: token(u"$" + IntToStr(static_cast<int32_t>(in.DWord()))); break;
      case 13: token(text(in.Bytes(in.Byte()))); break;
      case 14: {
        // A sub-identifier joins the next identifier: "intcurve-curve".
        const std::string_view s = in.Bytes(in.Byte());
        intcurveMark = s == "intcurve";
        line += text(s);
        line += u'-';
        break;
      }
      case 15: token(u"{"); break;
      case 16: token(u"}"); break;
      case 17:
        line += FEofStr;
        line += FDelimiter;
        return line;
      case 19:
      case 20:
        for (int i = 0; i < 3; ++i) number(in.Double());
        break;
      case 21: {
        const int32_t value = static_cast<int32_t>(in.DWord());
        switch (value) {
          // Value 0 has two spellings: "full" when an "intcurve" mark is pending, otherwise
          // "open".
          case 0: token(intcurveMark ? u"full" : u"open"); break;
          case 1: token(u"closed"); break;
          case 2: token(u"periodic"); break;
          default: token(u"unknown"); break;
        }
        // The mark serves one tag 21 only, so a later 0 in the same record gives "open".
        intcurveMark = false;
        break;
      }
      default: in.Byte(); break;  // an unknown tag: one byte skipped
    }
  }
  // Reached when the data end before tag 17, so this line carries no terminator.
  return line;
}
