// TkvSATBinToTxtConv: ACIS binary data (SAB) turned into the SAT text lines the SAT parser reads, one line per
// record, each token followed by the delimiter and each record ended by the terminator and the delimiter
// ("body $-1 -1 $-1 $1 $-1 $-1 # ").
//
// The binary data start with the signature "ACIS BinaryFile" (files of R2018 and later write "ASM BinaryFile" in
// front of the same record format; IsSABData accepts both). The conversion skips the header and everything before
// the first "body" record and inserts the line "ACIS File Header" in its place.
//
// Malformed data never raise: reads past the end give zero bytes, an unknown tag skips one byte, a stream that ends
// inside a record ends that record (a tag in the very last byte is not used), and every string length (up to 4 GiB in the data) is clamped to the bytes that
// remain, so nothing larger than the data is ever allocated. Strings are decoded in the code page given
// (SetCodePage; 0, the default, is the library's ANSI setting).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/kvSysUtils.h"

// True for SAB data: longer than its signature and starting with "ACIS BinaryFile" or "ASM BinaryFile".
bool IsSABData(const void* AData, int64_t ASize);

class TkvSATBinToTxtConv {
public:
  // No data and no lines.
  TkvSATBinToTxtConv();
  // Init(AData, ASize).
  TkvSATBinToTxtConv(const void* AData, int64_t ASize);
  ~TkvSATBinToTxtConv();
  TkvSATBinToTxtConv(const TkvSATBinToTxtConv&) = delete;
  TkvSATBinToTxtConv& operator=(const TkvSATBinToTxtConv&) = delete;

  // Makes the data and the line list when missing, sets the terminator "#" and the delimiter " ", clears both, and
  // keeps a copy of the block when it is SAB data (other data leave it empty).
  void Init(const void* AData, int64_t ASize);
  // The conversion: false, with no lines, without data, without a line list or when the bytes "body" occur nowhere;
  // otherwise the lines from two bytes before the first "body" (at the start at the earliest) to the end, with
  // "ACIS File Header" first, and true when they hold any text.
  bool Convert(char16_t ADelimiter, char16_t AEofStr);
  // Line AIndex; empty without a list or for an index out of range.
  UnicodeString GetSatString(int AIndex) const;
  // 0 without a list.
  int SatStringCount() const;
  // Every line ended by CR LF; empty without a list.
  UnicodeString SatText() const;
  // The lines (empty without a list).
  std::vector<UnicodeString> Lines() const;
  // Empties the lines and the data.
  void Clear();

  // The code page of the strings in the data (0: the library's ANSI setting).
  int GetCodePage() const { return FCodePage; }
  void SetCodePage(int AValue) { FCodePage = AValue; }

private:
  UnicodeString ReadRecord(size_t& APos);

  std::unique_ptr<std::vector<uint8_t>> FBinFile;
  char16_t FDelimiter = u' ';
  char16_t FEofStr = u'#';
  std::unique_ptr<std::vector<UnicodeString>> FTextFile;
  int FCodePage = 0;
};
