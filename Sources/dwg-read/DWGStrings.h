// The string readers of the DWG bit stream: text in the drawing's code page (R13 to R2004) or UTF-16 (R2007 on),
// with or without the decoding of "\U+" and "\M+" escapes; and the colour forms that carry names.
//
// A reader reads at a cursor it does not own (several readers may advance one cursor); the cursor may be changed
// between reads (SetCursor). Lengths are checked against the bits left before any text is built.
#pragma once

#include <memory>

#include "dwg-read/DWGBits.h"

class TdwgStringReader {
public:
  TdwgStringReader(TdwgBitStream* APBit, int ACodePage) : FPBit(APBit), FCodePage(ACodePage) {}
  virtual ~TdwgStringReader();
  TdwgStringReader(const TdwgStringReader&) = delete;
  TdwgStringReader& operator=(const TdwgStringReader&) = delete;

  // The code page of the next extended-data string: the reader's own, or (ANSI text) the one the data names.
  virtual int GetCodePage();
  // An RS length, unsigned (0 to 65,535).
  virtual int ReadShortLength();
  // A BS length, unsigned (0 to 65,535).
  virtual int ReadBitShortLength();
  // A TV: the text of an object field.
  virtual UnicodeString ReadString() = 0;
  // A string item of extended data.
  virtual UnicodeString ReadExtDataString() = 0;

  TdwgBitStream* Cursor() const { return FPBit; }
  void SetCursor(TdwgBitStream* AValue) { FPBit = AValue; }
  int CodePage() const { return FCodePage; }
  void SetCodePage(int AValue) { FCodePage = AValue; }

protected:
  TdwgBitStream& Bits() const;
  // ALength bytes in ACodePage as Unicode, without one trailing #0; empty for a length of zero or less.
  UnicodeString ReadAnsi(int ALength, int ACodePage);
  // ALength UTF-16 units, without one trailing #0; empty for a length of zero or less.
  UnicodeString ReadWide(int ALength);

  TdwgBitStream* FPBit;
  int FCodePage;
};

// Text in a code page: TV is a BS length and that many bytes in the reader's code page; an extended-data string is
// an RS length, an RC drawing code-page number and the bytes in that code page.
class TdwgAnsiStringReader : public TdwgStringReader {
public:
  using TdwgStringReader::TdwgStringReader;
  // An RC drawing code-page number, mapped through the table; the reader's code page for numbers outside it.
  int GetCodePage() override;
  UnicodeString ReadString() override;
  UnicodeString ReadExtDataString() override;
};

// UTF-16 text: TV is a BS length and that many units; an extended-data string an RS length and that many units.
class TdwgWideStringReader : public TdwgStringReader {
public:
  using TdwgStringReader::TdwgStringReader;
  UnicodeString ReadString() override;
  UnicodeString ReadExtDataString() override;
};

// As their bases, with "\U+" and "\M+" escapes of a TV decoded.
class TdwgAnsiStringReaderParse : public TdwgAnsiStringReader {
public:
  using TdwgAnsiStringReader::TdwgAnsiStringReader;
  UnicodeString ReadString() override;
};

class TdwgWideStringReaderParse : public TdwgWideStringReader {
public:
  using TdwgWideStringReader::TdwgWideStringReader;
  UnicodeString ReadString() override;
};

// The text of an object field: a TV with every tab written "^I", every line feed "^J" and one trailing #0 removed.
UnicodeString ReadDwgText(TdwgStringReader& AReader);

// A CMC colour. Before R2004, and from R2004 for 1..4095: the index colour of the BS. From R2004 a BS of 0 is
// followed by a BL colour value and an RC of flags (1: a colour name follows, kept as AlbumString; 2: a book name
// follows, dropped), the names read through AStrings; any other BS is the flags of the ENC form.
TkvColorCAD ReadCMC(TdwgBitStream& ABits, TdwgStringReader& AStrings);
// A CMC as a platform colour value: index colours through ACIToColor, RGB colours as they are, else index 7.
TColor ReadCMCValue(TdwgBitStream& ABits, TdwgStringReader& AStrings);
