// The CGM decoders: TkvCGMReader, a memory stream holding a copy of the whole metafile with the metafile state and
// the typed reads of the CGM data types (integers, indexes, enumerations, reals, VDC values, points, colours,
// strings), and its two encodings, TkvCGMReaderBin (binary) and TkvCGMReaderStr (clear text). Handlers of elements
// call only the typed reads, so every handler works on both encodings.
//
// Short data raises nothing: a binary read past the element's data delivers what remains (the rest of the value is
// the read buffer's earlier contents), a missing clear-text token reads as empty (0 for numbers). Element ends and
// partitions are kept inside the stream, so that every read before an element's end moves forward.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/CGMState.h"
#include "formats/kvDecompress.h"
#include "foundation/kvSysUtils.h"

// The exception of the CGM reader.
KV_DECLARE_EXCEPTION(ECGMError, Exception);

// The colour rule of the reader: an RGB colour scaled by the colour value extent, a CMYK colour scaled and converted,
// an indexed colour from the colour table; other models give the library's default colour.
TkvColorCAD CgmColorToColorCAD(const TkvContainer& AContainer, const TkvCgmColor& AColor);

// The integer precision of a value of ACount bytes: 1 ipByte, 2 ipWord, 3 ipInt24, 4 ipCardinal, else ip0.
TkvCgmIntPrecision ByteCountToPrecision(int ACount);

// The last element header: class, id, short-form parameter length and a fourth byte (the foundation's
// TkvParametrs).
class TkvCGMParameters {
public:
  TkvParametrs FParameters;
  uint16_t FirstTwoParams() const { return FParameters.FirstTwoParams(); }
  uint16_t LastTwoParams() const { return FParameters.LastTwoParams(); }
  int32_t Parametrs() const { return FParameters.Parametrs(); }
};

class TkvCGMReader : public TkvCustomMemoryStream {
public:
  using TReadErrorEvent = std::function<void(TkvCGMReader&)>;

  TkvCGMReader();
  ~TkvCGMReader() override;
  // A new, empty decoder of the same class.
  virtual std::unique_ptr<TkvCGMReader> NewInstance() const = 0;

  // --- The stream's operations -----------------------------------------------------------------------------------
  // An unsigned number of ASize bytes (1 to 4).
  uint32_t ReadByteCount(int ASize) override;
  bool IsEndCommand() override { return IsTagEOF(); }

  // --- The encoding's operations ---------------------------------------------------------------------------------
  virtual int32_t ReadIntByPrecision(TkvCgmIntPrecision APrecision) = 0;
  // The stream position of the next element.
  virtual int64_t GetTagNextPos() = 0;
  virtual double ReadRealByPrecision(TkvCgmRealPrecision APrecision) = 0;
  virtual TkvCGMReaderType GetReaderType() const { return crtUnknown; }
  // Takes the bytes of the next value (binary) or moves to the next token (clear text).
  virtual void ReadToBuffer(int ACount) = 0;
  virtual int32_t ReadCodingAnnouncerE() = 0;
  virtual int32_t ReadCharSetTypeE() = 0;
  virtual int32_t ReadColourModelE() = 0;
  virtual int32_t ReadColourSelectionModeE() = 0;
  virtual int32_t ReadInteriorStyleE() = 0;
  virtual int32_t ReadElementListEntry() = 0;
  virtual int32_t ReadElementListCount() = 0;
  virtual TkvCgmIntPrecision ReadIntPrecisionValue() = 0;
  virtual int32_t ReadColourPrecisionValue() = 0;
  virtual TkvCgmRealPrecision ReadRealPrecisionValue() = 0;
  virtual int32_t ReadScalingModeE() = 0;
  virtual int32_t ReadFinalFlagE() = 0;
  virtual int32_t ReadTextHorizontalAlignmentE() = 0;
  virtual int32_t ReadTextPathE() = 0;
  virtual int32_t ReadTextVerticalAlignmentE() = 0;
  virtual int32_t ReadVDCTypeE() = 0;
  virtual int32_t ReadWidthSpecModeE() = 0;

  virtual void AlignBytes() {}
  // Takes a copy of another decoder's state (its container and saved container).
  virtual void AssignedParams(const TkvCGMReader& AOther);
  // The current element's data is used up.
  virtual bool IsTagEOF() = 0;
  virtual int32_t ReadCloseSpec() { return ReadE(); }
  virtual int32_t ReadDashCap() { return ReadIX(); }
  // Cell path direction in X, line progression direction in Y.
  virtual TFPoint ReadDirection() = 0;
  virtual void ReadI_Precision();
  virtual void ReadIX_Precision();
  virtual int32_t ReadLineCap() { return ReadIX(); }
  virtual int32_t ReadLineJoin() { return ReadIX(); }
  virtual void ReadN_Precision();
  virtual void ReadR_Precision();
  virtual int32_t ReadRepresentationMode() = 0;
  // A string in the reader's code page (the library's ANSI code page).
  virtual UnicodeString ReadSF() = 0;
  // A string's bytes.
  virtual AnsiString ReadSF_A() = 0;
  virtual void ReadSF_Precision() = 0;
  // Reads the next element's header; answers its element number (-1 for an unknown element).
  virtual int ReadTagHeader() = 0;
  virtual void ReadVDC_I_Precision();
  virtual void ReadVDC_R_Precision();
  virtual int32_t ReadVisibility() = 0;
  // The default state of the encoding.
  virtual void ResetDefault();
  virtual void SeekUndefined() {}

  // --- Typed reads -----------------------------------------------------------------------------------------------
  int32_t ReadI();
  int32_t ReadIX();
  int32_t ReadLineType() { return ReadIX(); }
  // Enumerations: unsigned 16-bit.
  int32_t ReadE();
  double ReadR();
  double ReadFloatingR();
  double ReadFixedR();
  double ReadVDC();
  TFPoint ReadP();
  // A width or size: a VDC value in absolute mode, a real in the other modes.
  double ReadSS(TkvCgmWidthSpecMode AMode);
  TkvCgmColor ReadCI();
  int32_t ReadCCO();
  TkvCgmColor ReadCD();
  TkvCgmColor ReadCgmColor();
  // ReadCgmColor as a platform colour.
  TColor ReadCO();
  TColor ReadColor() { return ReadCO(); }
  uint32_t ReadColorLength() { return ReadBits(16); }
  // Strings until the element ends or one is empty.
  std::vector<UnicodeString> Read_nSF();
  int32_t ReadTextPiece();
  int32_t ReadTextPath();
  TkvCgmTextHorizontalAlignment ReadTextHorizontalAlignment();
  TkvCgmTextVerticalAlignment ReadTextVerticalAlignment();
  TkvCgmInteriorStyle ReadInteriorStyle();
  TkvCgmWidthSpecMode ReadWidthSpecificationMode();
  // The scale factor in metric scaling mode, else the VDC extent's width over its height (1 for a flat extent).
  double GetVDCExtKoef() const;

  // --- Reads that change the state -----------------------------------------------------------------------------
  void ReadVDC_Type();
  void ReadColorModel();
  void ReadColorSelectionMode();
  void ReadScalingMode();
  void ReadCCO_Precision();
  void ReadCI_Precision();
  // The colour precision in direct mode, the colour index precision otherwise; answers it.
  int32_t ReadCO_Precision();
  void ReadColorValuesExtent();
  void ReadCharacterCodingAnnouncer();
  void ReadCharacterSetList();
  TkvCgmElementsList MetafileElementList();
  // The colour range of the current colour precisions.
  void SetRangeColourByPrecision();
  void SaveColorParams();
  void RestoreColorParams();
  // With a stream: the decoder holds a copy of it from its position to its end (the stream's position is kept).
  // Then the decoder is rewound and set to its defaults.
  void InitInternalParams(plat::TStream* AStream);
  void DoNextTag() { SetPosition(GetTagNextPos()); }

  // The colour rule with this decoder's state.
  TkvColorCAD CgmColorToColorCAD(const TkvCgmColor& AColor) const;

  TkvContainer& Container() { return *FContainerCGMData; }
  const TkvContainer& Container() const { return *FContainerCGMData; }
  TkvPrecisions& Precision() { return FContainerCGMData->Precision(); }
  const TkvPrecisions& Precision() const { return FContainerCGMData->Precision(); }
  TkvCgmContext& Context() { return FContainerCGMData->Context(); }
  const TkvCGMParameters& Parameters() const { return *FParameters; }
  int CodePage() const { return FCodePage; }
  void SetOnReadError(TReadErrorEvent AEvent) { FOnReadError = std::move(AEvent); }
  const TReadErrorEvent& OnReadError() const { return FOnReadError; }
  // Reports a read error through OnReadError.
  void DoReadError();

protected:
  int32_t ReadIntOf(TkvCgmIntPrecision APrecision);
  double ReadRealOf(TkvCgmRealPrecision APrecision);
  // A colour value of ABits: 1, 2 and 4 bits through bit reading, else ABits / 8 bytes.
  int32_t ReadColourValue(int32_t ABits);
  UnicodeString DecodeString(std::string_view ABytes) const;

  int FCodePage = 0;
  std::unique_ptr<TkvContainer> FContainerCGMData;
  std::unique_ptr<TkvContainer> FContainerSave;
  TReadErrorEvent FOnReadError;
  std::unique_ptr<TkvCGMParameters> FParameters;
};

// The binary encoding: big-endian values, element headers in short and long form, long elements in partitions.
class TkvCGMReaderBin : public TkvCGMReader {
public:
  TkvCGMReaderBin();
  std::unique_ptr<TkvCGMReader> NewInstance() const override;

  void RestorePosition() override;
  void SavePosition() override;
  int ReadSDR() override;
  int32_t ReadIntByPrecision(TkvCgmIntPrecision APrecision) override;
  int64_t GetTagNextPos() override { return FTagNextPos; }
  double ReadRealByPrecision(TkvCgmRealPrecision APrecision) override;
  TkvCGMReaderType GetReaderType() const override { return crtBin; }
  // Reads ACount bytes (up to the buffer's 64) across partition headers; fewer at the element's or stream's end.
  void ReadToBuffer(int ACount) override;
  int32_t ReadCodingAnnouncerE() override { return ReadE(); }
  int32_t ReadCharSetTypeE() override { return ReadE(); }
  int32_t ReadColourModelE() override { return ReadIX(); }
  int32_t ReadColourSelectionModeE() override { return ReadE(); }
  int32_t ReadInteriorStyleE() override { return ReadE(); }
  int32_t ReadElementListEntry() override;
  int32_t ReadElementListCount() override { return ReadI(); }
  TkvCgmIntPrecision ReadIntPrecisionValue() override;
  int32_t ReadColourPrecisionValue() override { return ReadI(); }
  TkvCgmRealPrecision ReadRealPrecisionValue() override;
  int32_t ReadScalingModeE() override { return ReadE(); }
  int32_t ReadFinalFlagE() override { return ReadE(); }
  int32_t ReadTextHorizontalAlignmentE() override { return ReadE(); }
  int32_t ReadTextPathE() override { return ReadE(); }
  int32_t ReadTextVerticalAlignmentE() override { return ReadE(); }
  int32_t ReadVDCTypeE() override { return ReadE(); }
  int32_t ReadWidthSpecModeE() override { return ReadE(); }

  void AlignBytes() override;
  // At or past the end of the element's data (its pad byte is not data).
  bool IsTagEOF() override { return Position() >= (FLocations.empty() ? FTagNextPos : FLocations.back()); }
  TFPoint ReadDirection() override;
  int32_t ReadRepresentationMode() override { return ReadE(); }
  UnicodeString ReadSF() override;
  AnsiString ReadSF_A() override;
  // The text precision, read as a precision declaration.
  void ReadSF_Precision() override;
  int ReadTagHeader() override;
  int32_t ReadVisibility() override { return ReadE(); }
  void SeekUndefined() override;

  // The bytes the last value was read into, and how many of them the last read filled.
  const std::array<uint8_t, 64>& Buffer() const { return FBuffer; }
  int BufferSize() const { return FBufferSize; }
  // End positions of the data of the current element's partitions.
  const std::vector<int64_t>& Locations() const { return FLocations; }

private:
  std::array<uint8_t, 64> FBuffer{};
  uint8_t FBufferSize = 0;
  int FLocation = 0;
  std::vector<int64_t> FLocations;
  int FSaveLocation = 0;
  int64_t FTagNextPos = 0;
};

// The clear-text encoding: an element is the list of its tokens, the keyword first; every typed read takes one
// token per value.
class TkvCGMReaderStr : public TkvCGMReader {
public:
  TkvCGMReaderStr();
  std::unique_ptr<TkvCGMReader> NewInstance() const override;

  void RestorePosition() override;
  void SavePosition() override;
  // Each byte from a token read as a hexadecimal number; an empty token ends the read.
  uint32_t ReadByteCount(int ASize) override;
  // Tokens after the current one are cut into pairs of hexadecimal digits before bit reading starts.
  void BeginReadBits() override;
  int ReadSDR() override;
  int32_t ReadIntByPrecision(TkvCgmIntPrecision APrecision) override;
  int64_t GetTagNextPos() override { return Position(); }
  double ReadRealByPrecision(TkvCgmRealPrecision APrecision) override;
  TkvCGMReaderType GetReaderType() const override { return crtTxt; }
  void ReadToBuffer(int ACount) override;
  int32_t ReadCodingAnnouncerE() override;
  int32_t ReadCharSetTypeE() override;
  int32_t ReadColourModelE() override;
  int32_t ReadColourSelectionModeE() override;
  int32_t ReadInteriorStyleE() override;
  int32_t ReadElementListEntry() override;
  int32_t ReadElementListCount() override { return 7; }
  TkvCgmIntPrecision ReadIntPrecisionValue() override;
  int32_t ReadColourPrecisionValue() override;
  TkvCgmRealPrecision ReadRealPrecisionValue() override;
  int32_t ReadScalingModeE() override;
  int32_t ReadFinalFlagE() override;
  int32_t ReadTextHorizontalAlignmentE() override;
  int32_t ReadTextPathE() override;
  int32_t ReadTextVerticalAlignmentE() override;
  int32_t ReadVDCTypeE() override;
  int32_t ReadWidthSpecModeE() override;

  bool IsTagEOF() override { return FBufferIndex + 1 >= static_cast<int64_t>(FBuffer.size()); }
  int32_t ReadCloseSpec() override;
  int32_t ReadDashCap() override;
  TFPoint ReadDirection() override;
  int32_t ReadLineCap() override;
  int32_t ReadLineJoin() override;
  int32_t ReadRepresentationMode() override { return 1; }
  UnicodeString ReadSF() override;
  AnsiString ReadSF_A() override { return {}; }
  void ReadSF_Precision() override;
  int ReadTagHeader() override;
  int32_t ReadVisibility() override;

  // The tokens of the current element and the index of the current one (0: the keyword).
  const std::vector<std::string>& Tokens() const { return FBuffer; }
  int64_t TokenIndex() const { return FBufferIndex; }
  // Reads the next element's tokens.
  void ReadElementTokens();

private:
  // The current token; empty past the last one.
  const std::string& Token() const;
  // Moves to the next token and answers its position in AKeywords (upper-cased; -1 when it is not there).
  int32_t ReadKeyword(std::span<const char* const> AKeywords);
  void AddToken(const std::string& AToken);

  std::vector<std::string> FBuffer;
  int64_t FBufferIndex = 0;
  int64_t FBufferIndexSave = 0;
  // Tokens from this index on are already cut into pairs for bit reading (-1: none).
  int64_t FPairsFrom = -1;
};

// The number in a clear-text token: from the first decimal digit or "-" (or a "." right before the first digit) to
// the last decimal digit; empty when the token holds no digit.
std::string_view CgmNumberText(std::string_view AToken);
