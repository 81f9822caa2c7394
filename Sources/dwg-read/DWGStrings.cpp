/*
 * Reads text and colours from a DWG bit stream. The ANSI and wide readers differ in how a length
 * is turned into characters: code page bytes or 16-bit units, both through the shared helpers of
 * the base reader. The Parse variants then decode escapes in the result. Each read moves the
 * cursor, so fields must be read in file order.
 */
#include "dwg-read/DWGStrings.h"

#include <string>

#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"

namespace {

void DropTrailingNul(UnicodeString& AText)
{
  // Removes one NUL at most: "AB\0\0" keeps its first.
  if (!AText.empty() && AText.back() == u'\0') AText.pop_back();
}

}  // namespace

TdwgStringReader::~TdwgStringReader() = default;

TdwgBitStream& TdwgStringReader::Bits() const
{
  // A reader is always pointed at a cursor before it reads; reading without one is a fault of the caller.
  if (!FPBit) throw EdwgError(SdwgUnexpectedEnd);
  return *FPBit;
}

int TdwgStringReader::GetCodePage() { return FCodePage; }

// Text lengths are unsigned 16-bit counts: a text of 32,768 units or more has the sign bit of its RS set.
int TdwgStringReader::ReadShortLength() { return static_cast<uint16_t>(Bits().ReadRS()); }

int TdwgStringReader::ReadBitShortLength() { return static_cast<uint16_t>(Bits().ReadBS()); }

UnicodeString TdwgStringReader::ReadAnsi(int ALength, int ACodePage)
{
  if (ALength <= 0) return {};
  TdwgBitStream& bits = Bits();
  // The length comes from the file, so it is checked before memory is allocated for it.
  bits.RequireCount(ALength, 8);
  std::string bytes(static_cast<size_t>(ALength), '\0');
  bits.ReadRawBytes(bytes.data(), bytes.size());
  UnicodeString text = CodePageToWideString(bytes, ACodePage);
  DropTrailingNul(text);
  return text;
}

UnicodeString TdwgStringReader::ReadWide(int ALength)
{
  if (ALength <= 0) return {};
  TdwgBitStream& bits = Bits();
  bits.RequireCount(ALength, 16);
  UnicodeString text(static_cast<size_t>(ALength), u'\0');
  for (int i = 0; i < ALength; ++i) text[i] = static_cast<char16_t>(static_cast<uint16_t>(bits.ReadRS()));
  DropTrailingNul(text);
  return text;
}

// Unlike the base version, this consumes a byte from the stream, so call it only where a code page
// byte is stored.
int TdwgAnsiStringReader::GetCodePage() { return DWGCodePageToCodePage(Bits().ReadRC(), FCodePage); }

UnicodeString TdwgAnsiStringReader::ReadString() { return ReadAnsi(ReadBitShortLength(), FCodePage); }

UnicodeString TdwgAnsiStringReader::ReadExtDataString()
{
  // Two separate statements fix the order, length before code page; as arguments of one call their
  // order would be unspecified.
  const int length = ReadShortLength();
  const int codePage = GetCodePage();
  return ReadAnsi(length, codePage);
}

UnicodeString TdwgWideStringReader::ReadString() { return ReadWide(ReadBitShortLength()); }

UnicodeString TdwgWideStringReader::ReadExtDataString() { return ReadWide(ReadShortLength()); }

UnicodeString TdwgAnsiStringReaderParse::ReadString()
{
  return DecodeUnicodeEscapes(TdwgAnsiStringReader::ReadString(), kvDecodeU | kvDecodeM);
}

UnicodeString TdwgWideStringReaderParse::ReadString()
{
  return DecodeUnicodeEscapes(TdwgWideStringReader::ReadString(), kvDecodeU | kvDecodeM);
}

UnicodeString ReadDwgText(TdwgStringReader& AReader)
{
  UnicodeString text = TabsAndLineFeedsAsCarets(AReader.ReadString());
  DropTrailingNul(text);
  return text;
}

TkvColorCAD ReadCMC(TdwgBitStream& ABits, TdwgStringReader& AStrings)
{
  const int32_t number = ABits.ReadBS();
  // Before R2004 any number is an index, 0 included. Later, 1 to 4095 is an index, 0 announces a
  // full colour value, and anything else goes to ReadENC.
  if (ABits.Version() < acR2004 || (number >= 1 && number <= 4095))
    return ColorCADOf(acIndexColor, static_cast<uint32_t>(number));
  if (number != 0) return ABits.ReadENC(static_cast<uint16_t>(number));
  TkvColorCAD color = ABits.ReadColorValue();
  const uint8_t flags = ABits.ReadRC();
  UnicodeString name, book;
  // Name precedes book in the stream: flags 3 reads both, flags 2 only the book.
  if (flags & 1) name = AStrings.ReadString();
  if (flags & 2) book = AStrings.ReadString();
  // The model keeps a colour of a colour book as DXF names it: "BOOK$COLOUR".
  if (!book.empty())
    color.AlbumString = book + u"$" + name;
  else if (!name.empty())
    color.AlbumString = name;
  return color;
}

TColor ReadCMCValue(TdwgBitStream& ABits, TdwgStringReader& AStrings)
{
  // Goes through ReadCMC so that any names are consumed too, though only the colour is kept.
  const TkvColorCAD color = ReadCMC(ABits, AStrings);
  switch (color.Active) {
    case acIndexColor:
      return ACIToColor(static_cast<int32_t>(color.Color));
    case acRGBColor:
      return color.Color;
  }
  return clIndex7Code;
}
