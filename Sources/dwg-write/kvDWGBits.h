// TkvDWGBits: the bit-code stream the DWG writer builds every section and every object record in.
//
// A growable buffer addressed by bit position, bits numbered from the most significant bit of each byte: a value
// written at a position that is not a byte boundary spills into the next byte (an RC at bit 3 of byte n puts its
// upper 5 bits into the low 5 bits of byte n and its lower 3 bits into the upper 3 bits of byte n + 1). Multi-byte
// raw values are little-endian unless said otherwise.
//
// Writing at the end appends (the size grows by the bits written); writing inside the data overwrites exactly the
// bits written. Bytes not written yet are always zero, so padding and CRCs see zeros there. Every write answers the
// number of bits it wrote.
//
// Every write has an inverse read. Reads never touch memory outside the data: bits beyond the end read as zero and
// the position stops at the end, so a loop over a damaged stream ends (an MC or MS read at the end reads one zero
// byte or word and stops). A stream made over existing memory (CreateFromMemory and the two others) works on its own
// copy of the bytes, so it may be written and outlive the memory it was made from.
//
// The code forms are those of R2000; only ReadBE and ReadBT look at Version (below R2000 they read the older forms).
// Texts are written in a Windows code page through EncodeUnicodeEscapes: characters the code page cannot hold become
// "\U+" and four hexadecimal digits.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/kvConsts.h"
#include "platform/Streams.h"

KV_DECLARE_EXCEPTION(EDWGBitsError, Exception);

class TkvDWGBits : public TObject {
public:
  // An owned, zero-filled buffer holding ASize bytes (ASizeInBytes) or bits of data; position 0; version acR2000.
  explicit TkvDWGBits(int64_t ASize = 0, bool ASizeInBytes = true);
  ~TkvDWGBits() override;
  TkvDWGBits(const TkvDWGBits&) = delete;
  TkvDWGBits& operator=(const TkvDWGBits&) = delete;

  // --- Streams over existing memory (each holds a copy of the bytes) ------------------------------------------------
  // ASize bytes of AMemory. Nil memory with a positive size raises "Byte array access error".
  static std::unique_ptr<TkvDWGBits> CreateFromMemory(const void* AMemory, int64_t ASize);
  // One object record: the MS size at the start, that many bytes, then the CRC (seed 0xC0C1, over the MS and the
  // data) as RS. The stream holds the whole record and stands just after the MS. A record longer than the
  // AAvailable bytes at AData raises "Object size exceeds the data"; a CRC that differs "CRC does not match".
  static std::unique_ptr<TkvDWGBits> CreateFromDWGObjectData(const void* AData, int64_t AAvailable,
                                                            TkvDWGVersion AVersion = acR2000);
  // The bytes of AMemory (ALargestSize of them) after the first ABeginSentinel and, when AEndSentinel is given,
  // before the first AEndSentinel after it. Both sentinels are kept with the stream.
  static std::unique_ptr<TkvDWGBits> CreateFromMemoryAndSentinel(const void* AMemory,
                                                                 std::span<const uint8_t> AEndSentinel,
                                                                 std::span<const uint8_t> ABeginSentinel,
                                                                 int64_t ALargestSize);

  // --- Housekeeping ------------------------------------------------------------------------------------------------
  // Size and position 0, growth step 250 bytes, a fresh zero-filled buffer.
  void Clear();
  void GotoFirstBit() { FPos = 0; }
  void GotoLastBit() { FPos = FBitSize; }
  bool Eof() const { return FPos == FBitSize; }
  // From the beginning: an offset outside 0 .. size leaves the position unchanged. From the current position: moves
  // back (not before 0) or forward (not past the size). From the end: a non-positive offset moves to size minus its
  // magnitude (not before 0), a positive one does nothing. Nothing on an empty stream.
  void Seek(int64_t AOffset, plat::TSeekOrigin AOrigin);
  // Writes the first Size bytes; answers the count written (a short write raises plat::EWriteError).
  int64_t SaveToStream(plat::TStream& AStream) const;

  // Position in bits; setting it is a seek from the beginning.
  int64_t GetPosition() const { return FPos; }
  void SetPosition(int64_t AValue) { Seek(AValue, plat::soBeginning); }
  // Bytes that hold the data (the bit size rounded up).
  int64_t GetSize() const { return (FBitSize + 7) / 8; }
  int64_t GetBitSize() const { return FBitSize; }
  uint32_t GetCurByte() const { return static_cast<uint32_t>(FPos >> 3); }
  uint8_t GetCurBit() const { return static_cast<uint8_t>(FPos & 7); }
  // The growth step; only values above 250 are taken.
  uint32_t GetAllocBlock() const { return FAllocBlock; }
  void SetAllocBlock(uint32_t AValue);
  TkvDWGVersion GetVersion() const { return FVersion; }
  void SetVersion(TkvDWGVersion AValue) { FVersion = AValue; }
  // The bytes of the data (Size of them).
  const uint8_t* Data() const;
  std::span<const uint8_t> Bytes() const { return {Data(), static_cast<size_t>(GetSize())}; }
  // The sentinels a stream made between sentinels was found by (empty otherwise).
  const std::vector<uint8_t>& BeginSentinel() const { return FBeginSentinel; }
  const std::vector<uint8_t>& EndSentinel() const { return FEndSentinel; }

  // --- Patching ----------------------------------------------------------------------------------------------------
  // Overwrite a byte, short or long at a bit offset; position and size stay as they were (bits that would lie
  // beyond the end are not kept).
  void UpdateRC(int64_t ABitOffset, uint8_t AValue);
  void UpdateRS(int64_t ABitOffset, uint16_t AValue);
  void UpdateRL(int64_t ABitOffset, uint32_t AValue);
  // Inserts ACount bytes at a byte position not beyond Size: the size becomes Size + ACount bytes and the position
  // its end. Nothing for a position beyond Size.
  void InsertBytes(int64_t ABytePos, const void* ABytes, int64_t ACount);
  // Inserts the MS form of AValue (an object's size in front of its data).
  void InsertMS(int64_t ABytePos, uint32_t AValue);

  // --- Raw codes ---------------------------------------------------------------------------------------------------
  int WriteBit(bool AValue);
  int WriteBit(uint8_t AValue) { return WriteBit(AValue != 0); }
  int WriteBit(uint32_t AValue, uint32_t AMask) { return WriteBit((AValue & AMask) != 0); }
  int WriteBB(uint8_t AValue);
  // Three bits of the value capped at 7.
  int Write3Bits(uint32_t AValue);
  int WriteRC(uint8_t AValue);
  int WriteRS(uint16_t AValue);
  int WriteRL(uint32_t AValue);
  int WriteRL0() { return WriteRL(0); }
  // Big-endian.
  int WriteL(uint32_t AValue);
  int WriteRD(double AValue);
  int WriteUInt64(uint64_t AValue);
  // AByte ACount times.
  int WriteBytes(uint8_t AByte, int64_t ACount);
  // ACount bytes of ABuffer, in order or from the last to the first.
  int WriteBytes(const void* ABuffer, int64_t ACount, bool AFromBack = false);
  int Write2RD(const TF2DPoint& APoint);
  int Write2RD(const TFPoint& APoint) { return Write2RD(APoint.Point2D()); }
  int Write3RD(const TFPoint& APoint);

  // --- Compressed codes --------------------------------------------------------------------------------------------
  // 0 as BB 2; 256 as BB 3; 1..255 as BB 1 and an RC; anything else as BB 0 and an RS.
  int WriteBS(int32_t AValue);
  // 0 as BB 2; 1..255 as BB 1 and an RC; anything else as BB 0 and an RL.
  int WriteBL(int32_t AValue);
  // Exactly 0.0 (also -0.0) as BB 2; exactly 1.0 as BB 1; anything else as BB 0 and an RD.
  int WriteBD(double AValue);
  // Against a default: BB 0 only for the default's own bits; BB 3 and an RD when the two top bytes differ; BB 1 and
  // the low four bytes when bytes 4 and 5 agree too; otherwise BB 2, bytes 4 and 5, then the low four bytes. The
  // value reads back bit for bit (ReadDD patches the default it is given).
  int WriteDD(double AValue, double ADefault);
  // Bit 1 for a thickness of 0, else bit 0 and a BD.
  int WriteBT(double AThickness);
  // Bit 1 for exactly (0, 0, 1), else bit 0 and three BD.
  int WriteBE(const TFPoint& ANormal);
  int Write2BD(const TF2DPoint& APoint);
  int Write2BD(const TFPoint& APoint) { return Write2BD(APoint.Point2D()); }
  int Write3BD(const TFPoint& APoint);
  // X, Y and a BD of 0.
  int Write3BD(const TF2DPoint& APoint);
  int Write3DD(const TFPoint& APoint, const TFPoint& ADefault);
  // The point taken from the object coordinates of ANormal to world coordinates (unless the normal is exactly
  // (0, 0, 1)), as 3BD.
  int Write3BDPreExtruded(const TFPoint& APoint, const TFPoint& ANormal);
  // The point, or (1, 0, 0) when not given, as 3BD.
  int WriteXDirection(bool AGiven, const TFPoint& APoint);
  // (cos, sin, 0) of the angle (degrees; (1, 0, 0) for zero within 1e-12) taken from the object coordinates of
  // ANormal to world coordinates (unless the normal is exactly (0, 0, 1)), as 3BD.
  int WriteXDirection(const TFPoint& ANormal, double AAngle);
  // Signed: 7-bit groups, least significant first, bit 7 on every byte but the last, whose bit 6 is the sign. Zero
  // is the five bytes 80 80 80 80 00.
  int WriteMC(int32_t AValue);
  // Unsigned 7-bit groups, least significant first; zero is the byte 00.
  int WriteMCHandle(uint64_t AValue);
  // 15-bit groups in little-endian words, bit 15 on every word but the last; zero is the word 0000.
  int WriteMS(uint32_t AValue);
  int WriteOT(uint16_t AValue) { return WriteBS(static_cast<int16_t>(AValue)); }
  // The colour's palette index as BS (by layer 256, by block 0, RGB the nearest palette entry).
  int WriteCMC(const TkvColorCAD& AColor);

  // --- Handles -----------------------------------------------------------------------------------------------------
  // Byte (code shl 4) or n, then the n significant bytes of the handle, most significant first (n 0 for handle 0).
  int WriteHandle(uint8_t ACode, uint64_t AHandle);
  // A handle record: byte n, byte ACode (the record number), then the n significant bytes, most significant first.
  // Handle 0 gives the bytes 00 and ACode, so that the records after it stay in place.
  int WriteHandleRecord(uint8_t ACode, uint64_t AHandle);

  // --- Texts -------------------------------------------------------------------------------------------------------
  // BS length in bytes (plus 1 for the terminator when asked and the text is not empty), the bytes, then a 0 byte
  // when asked; an empty text is BS 0 alone. A text longer than a BS holds (MaxTextBytes) is cut at a character
  // boundary, and counted in TextsCut.
  int WriteT(std::u16string_view AText, int ACodePage, bool ANullTerminator);
  int WriteTV(std::u16string_view AText, int ACodePage, bool ANullTerminator)
  {
    return WriteT(AText, ACodePage, ANullTerminator);
  }
  // The record form: RS length (as WriteT counts it), RC drawing code-page number, the bytes, the optional 0 byte;
  // readers take the length as signed, so the text is cut at a character boundary to at most 32,767 bytes (the
  // terminator included). The extended-data form (AExtendedData): RC length, RS drawing code-page number, the bytes,
  // no terminator; the text is cut at a character boundary to at most 255 bytes.
  int WriteXRecordText(std::u16string_view AText, int ACodePage, bool ANullTerminator, bool AExtendedData = false);

  // The most bytes a text of the 16-bit length takes: 65,535, one less for the terminator.
  static constexpr size_t MaxTextBytes(bool ANullTerminator) { return ANullTerminator ? 0xFFFE : 0xFFFF; }
  // The number of texts this stream had to cut to fit their length field (WriteT, WriteXRecordText).
  int TextsCut() const { return FTextsCut; }
  // Texts a stream of the same record cut, counted here too.
  void CountTextsCut(int ACount) { FTextsCut += ACount; }
  // The most bytes of an XRECORD text's signed 16-bit length.
  static constexpr size_t MaxXRecordTextBytes = 0x7FFF;

  // --- Check values and markers ------------------------------------------------------------------------------------
  // Pads with zero bits to the next byte boundary, then the CRC-16 of every byte from the start with the seed, as
  // RS (its bytes exchanged when asked).
  int WriteCRC8(uint16_t ASeed, bool ASwapBytes = false);
  int WriteSentinel(std::span<const uint8_t> ASentinel);

  // --- Reads -------------------------------------------------------------------------------------------------------
  bool ReadBit();
  uint8_t ReadBB();
  uint8_t Read3Bits();
  uint8_t ReadRC();
  uint16_t ReadRS();
  uint32_t ReadRL();
  uint32_t ReadL();
  double ReadRD();
  uint64_t ReadUInt64();
  // ACount bytes into ABuffer (zeros beyond the end).
  void ReadBytes(void* ABuffer, int64_t ACount);
  // ACount bytes, most significant first, as one value (only the last eight count).
  uint64_t ReadBytesHandle(int ACount);
  TFPoint Read2RD();
  TFPoint Read3RD();
  // The 16 bits of the value (a negative BS reads back as its two's complement).
  uint16_t ReadBS();
  int32_t ReadBL();
  double ReadBD();
  double ReadDD(double ADefault);
  double ReadBT();
  TFPoint ReadBE();
  TFPoint Read2BD();
  TFPoint Read3BD();
  TFPoint Read3DD(const TFPoint& ADefault);
  int32_t ReadMC();
  uint64_t ReadMCHandle();
  uint32_t ReadMS();
  uint16_t ReadOT() { return static_cast<uint16_t>(ReadBS()); }
  // An index colour.
  TkvColorCAD ReadCMC();
  // An RGB colour read as BL (red and blue exchanged) when flag 0x8000 is set and 0x4000 is not, else the index
  // colour AFlags and 0xFFF; a further BL is skipped when 0x2000 is set.
  TkvColorCAD ReadENCSection(uint16_t AFlags);
  // The code, then the value; codes 6, 8, 10 and 12 are relative to AReference (plus 1, minus 1, plus and minus the
  // value).
  uint64_t ReadHandle(uint8_t& ACode, uint64_t AReference);
  // BS length, the bytes in the code page, a final NUL dropped; the "\U+" and "\M+" escapes decoded when asked.
  UnicodeString ReadT(int ACodePage, bool AParseEscapes);
  UnicodeString ReadTV(int ACodePage, bool AParseEscapes) { return ReadT(ACodePage, AParseEscapes); }
  // The two forms of WriteXRecordText; the code page comes from the data.
  UnicodeString ReadXRecordText(bool AExtendedData, bool AParseEscapes);
  // From the end: the RS in the last 16 bits of the data. Otherwise the next byte boundary, then an RS.
  uint16_t ReadCRC8(bool AFromEnd, bool ASwapBytes = false);

private:
  void EnsureBytes(int64_t ABytes);
  void PutBits(uint64_t AValue, int ACount);
  uint64_t GetBits(int ACount);
  void PutByte(uint8_t AValue) { PutBits(AValue, 8); }
  int WriteTextBytes(const AnsiString& ABytes, bool ANullTerminator);
  void Update(int64_t ABitOffset, uint64_t AValue, int ABytes);

  std::vector<uint8_t> FData;
  uint32_t FAllocBlock = 250;
  int64_t FPos = 0;
  int64_t FBitSize = 0;
  std::vector<uint8_t> FBeginSentinel;
  std::vector<uint8_t> FEndSentinel;
  TkvDWGVersion FVersion = acR2000;
  int FTextsCut = 0;
};
