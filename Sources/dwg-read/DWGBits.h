// The bit stream of R13-and-later DWG files: a bounded cursor over section data in memory and every bit code the
// reader uses (B, BB, 3B, RC, RS, RL, RD, BS, BL, BLL, BD, DD, BT, BE, 2RD, 3RD, 2BD, 3BD, MS, MC, UMC, OT, H, TU),
// the two colour forms, the line-weight codes and the field skipper.
//
// Values are packed without byte alignment, most significant bit first; raw multi-byte values (RS, RL, RD) are
// assembled from their bytes in little-endian order. A cursor is a bit offset from the base of the data, with a limit
// it never reads past: every read checks the bits it needs against the limit and raises EdwgError when they are not
// there, so a damaged size or count ends in the reader's exception and never outside the buffer. Callers narrow the
// limit to the section or the object they read; counts taken from the data are checked against the bits left
// (RequireCount) before anything is reserved for them.
//
// The CRCs that guard object records and the header, classes and handles sections are checked by the reader
// (DWGReaderSections.cpp, with the CRC routine the writer uses): one that fails is a load warning, and what it guards
// is read as stored all the same.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/kvConsts.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvSysUtils.h"

// Every failure of the DWG reader's own checks.
KV_DECLARE_EXCEPTION(EdwgError, Exception);

// The fixed messages of the DWG reader.
inline constexpr const char* SdwgHeaderCorrupted = "DWG file header is corrupted";
inline constexpr const char* SdwgEncrypted = "Encrypted by password";
inline constexpr const char* SdwgDecompressError = "Unexpected error has occurred while DWG file decompressing";
inline constexpr const char* SdwgUnsupportedNew = "Unsupported new DWG version ID:";
inline constexpr const char* SdwgUnsupportedOld = "Unsupported old DWG version ID:";
// Follows the refusal of an identifier from AC1032 on.
inline constexpr const char* SdwgLaterRelease = " (an R2018 or later file; save it as R2013 or older)";
// Follows the refusal of the identifiers of the releases before R2.10 ("AC1.2", "AC1.40", "AC1.50"), after the
// release's name.
inline constexpr const char* SdwgEarlierRelease = " file; save it as R2.10 or later, up to R2013)";
// A value, a count or a frame of the data reaches past the end of its section or object.
inline constexpr const char* SdwgUnexpectedEnd = "Unexpected end of DWG data";
// An object reader was given no model object of its kind.
inline constexpr const char* SdwgNoModelObject = "DWG object has no model object of its kind";
// Objects refer to one another (owners, children) more deeply than the reader follows.
inline constexpr const char* SdwgNestingTooDeep = "DWG objects are nested too deeply";
// The frame of one object's record does not fit where the object map puts it.
inline constexpr const char* SdwgRecordOutside = "the object map places its record outside the objects section";
inline constexpr const char* SdwgRecordStreams = "its handle or text part lies outside its record";

[[noreturn]] void RaiseDwgUnexpectedEnd();

// The kinds of the field skipper (SkipFields), one code per field.
enum TdwgFieldCode : uint8_t {
  dfB = 0, dfBB = 1, dfBS = 2, dfBL = 3, dfBD = 4, df2RD = 5, df3RD = 6, df2BD = 7, df3BD = 8, dfRS = 9, dfRC = 10,
  dfRL = 11, dfCMC = 12, dfBLL = 13
};

// LineWeightByIndex, LineWeightOfCode and ColorOfDwgColorValue: foundation/kvFunctionColors.h.

class TdwgBitStream {
public:
  TdwgBitStream() = default;
  // The bits of AData from APosition up to ALimit (bit offsets from AData). ALimit must not lie beyond the bytes
  // the caller holds; the stream reads nothing at or past it.
  TdwgBitStream(const uint8_t* AData, uint64_t ALimit, uint64_t APosition, TkvDWGVersion AVersion)
      : FData(AData), FLimit(ALimit), FPos(APosition), FVersion(AVersion)
  {
  }

  const uint8_t* Data() const { return FData; }
  uint64_t Position() const { return FPos; }
  // Any position may be set; reading from one at or past the limit raises.
  void SetPosition(uint64_t AValue) { FPos = AValue; }
  uint64_t Limit() const { return FLimit; }
  void SetLimit(uint64_t AValue) { FLimit = AValue; }
  TkvDWGVersion Version() const { return FVersion; }
  void SetVersion(TkvDWGVersion AValue) { FVersion = AValue; }

  uint64_t BitsLeft() const { return FPos < FLimit ? FLimit - FPos : 0; }
  // The two tests that stop loops at section ends: the cursor lies before ALimit; more than ABits bits remain before
  // ALimit.
  bool IsBefore(uint64_t ALimit) const { return FPos < ALimit; }
  bool HasMoreThan(uint64_t ALimit, uint64_t ABits) const { return FPos < ALimit && ALimit - FPos > ABits; }
  // Raises EdwgError unless ABits more bits can be read.
  void Require(uint64_t ABits) const
  {
    if (ABits > BitsLeft()) RaiseDwgUnexpectedEnd();
  }
  // Raises EdwgError unless ACount items of at least ABitsEach bits each fit in what is left (a count read from the
  // data, checked before anything is reserved for it). Negative counts pass as none.
  void RequireCount(int64_t ACount, uint64_t ABitsEach) const;
  // Moves on by ABits (checked).
  void Skip(uint64_t ABits)
  {
    Require(ABits);
    FPos += ABits;
  }
  // Moves to the start of the next byte (nothing when the cursor is at one).
  void AlignToByte() { FPos = (FPos + 7) & ~uint64_t(7); }

  // ABits bits (0..64), the first bit read the most significant.
  uint64_t ReadBits(unsigned ABits);

  uint8_t ReadBit() { return static_cast<uint8_t>(ReadBits(1)); }
  uint8_t Read2Bits() { return static_cast<uint8_t>(ReadBits(2)); }
  uint8_t Read3Bits() { return static_cast<uint8_t>(ReadBits(3)); }
  uint8_t ReadRC() { return static_cast<uint8_t>(ReadBits(8)); }
  int16_t ReadRS() { return static_cast<int16_t>(ReadRawLE(2)); }
  int32_t ReadRL() { return static_cast<int32_t>(ReadRawLE(4)); }
  // A NaN, an infinity or a magnitude above 1e101 gives 0.
  double ReadRD();
  // 00 RS, 01 RC, 10 gives 0, 11 gives 256.
  int32_t ReadBS();
  // 00 RL, 01 RC, 10 and 11 give 0.
  int32_t ReadBL();
  // A 3-bit byte count, then that many bytes, the first least significant.
  uint64_t ReadBLL();
  // 00 RD, 01 gives 1.0, 10 and 11 give 0.
  double ReadBD();
  // 00 the default, 01 RL over its low four bytes, 10 RS over bytes 4 and 5 then RL over the low four, 11 RD.
  double ReadDD(double ADefault);
  // From R2000 a bit that, when set, stands for 0 (and for (0, 0, 1) in BE); before R2000 always the value.
  double ReadBT();
  TFPoint ReadBE();
  TF2DPoint Read2RD();
  TFPoint Read2RDPoint(double AZ = 0) { const TF2DPoint p = Read2RD(); return {p.X, p.Y, AZ}; }
  TFPoint Read3RD();
  TFPoint Read2BD();
  TFPoint Read3BD();
  // 16-bit words, each giving its low 15 bits, bit 15 set when another follows; the first three count.
  uint32_t ReadMS();
  // Bytes of 7 bits while bit 7 is set, the last of 6 bits with bit 6 the sign; the first byte least significant.
  int32_t ReadMC();
  // Bytes of 7 bits while bit 7 is set, the first least significant; bits beyond 64 are dropped.
  uint64_t ReadUMC();
  // The object type: from R2010 BB then RC, RC + 0x1F0 or RS; before R2010 a BS.
  int32_t ReadOT();
  // A handle reference: the code in the high nibble of an RC, the byte count in its low nibble, the bytes most
  // significant first. The value is resolved against AOwn (the handle of the object being read): code 6 gives
  // AOwn + 1, 8 AOwn - 1, 10 AOwn + value, 12 AOwn - value, every other code the value itself.
  TkvDWGHandle ReadHandle(uint64_t AOwn);
  // A BS character count (unsigned, up to 65,535), then that many UTF-16 units, low byte first.
  UnicodeString ReadTU();
  // ACount bytes (each an RC).
  void ReadRawBytes(void* ADest, uint64_t ACount);
  // The colour of a BL colour value (ColorOfDwgColorValue).
  TkvColorCAD ReadColorValue() { return ColorOfDwgColorValue(static_cast<uint32_t>(ReadBL())); }
  // The colour form of entities from R2004 with its flags: a BL RGB value when 0x8000 is set without 0x4000 (the
  // index of the low 12 bits beside it when that is 1..255), a BL transparency with 0x2000 (given to ATransparency
  // when asked for: its top byte 0 by layer, 1 by block, else a value), otherwise the index of the low 12 bits.
  TkvColorCAD ReadENC(uint16_t AFlags, uint32_t* ATransparency = nullptr);

  // Skips one field per code (TdwgFieldCode), ending where reading the same fields would.
  void SkipFields(std::span<const uint8_t> ACodes);

private:
  uint64_t ReadRawLE(unsigned ABytes);

  const uint8_t* FData = nullptr;
  uint64_t FLimit = 0;
  uint64_t FPos = 0;
  TkvDWGVersion FVersion = acR2000;
};
