// The 2D graphics stream of the DWF family (W2D): the stream-parser base both DWF streams share (TwxdParser), the W2D
// opcode parser, the drawing state of one load and the small integer stack of the shell decoder.
//
// A W2D stream is a 12-byte header ("(W2D V06.00)" or "(DWF V06.00)") and opcodes of four kinds: single bytes, extended
// ASCII opcodes in parentheses, extended binary opcodes in braces, and LZ or zlib blocks holding further opcodes.
// Drawing opcodes become lines, 3D polylines, circles, arcs, ellipses and texts; everything else is read over.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "foundation/kvXMLParser.h"
#include "platform/Streams.h"

class TkvDXFConverter;
class TkvDXFEntity;
class TkvDXFStyle;

enum TFileFormatError { ffeBadExtension, ffePackageFormatErr, ffeW2DFormatErr, ffeXMLFormatErr };
enum TCmndFormatError {
  cfeUnknownSingleByteCmndCode, cfeInternalError, cfeUnknownExtByteCmndCode, cfeExtByteCmndCodeFormatErr,
  cfeUnknownExtASCIICmndCode, cfeExtASCIICmndCodeFormatErr
};

// A stream that is not of the parser's format.
class EFormatError : public Exception {
public:
  using Exception::Exception;
  TFileFormatError ErrorCode = ffeW2DFormatErr;
};

// A malformed construct inside the stream.
class ECmndError : public Exception {
public:
  using Exception::Exception;
  TCmndFormatError ErrorCode = cfeInternalError;
  int Addr = 0;
};

// The most entities one W2D load keeps; the rest are dropped.
inline constexpr size_t kvW2DMaxEntities = 500000;

// The W2D format's standard compression dictionary (see W2DDictionary.cpp): LZ blocks start their history with all of
// it, zlib blocks take its first kvW2DZlibDictionarySize bytes as their preset dictionary.
inline constexpr size_t kvW2DDictionarySize = 13523;
inline constexpr size_t kvW2DZlibDictionarySize = kvW2DDictionarySize - 2047;
std::span<const uint8_t> W2DCompressionDictionary();

// A stack of 32-bit integers that doubles its capacity when full.
class TkvEasyStack {
public:
  void Push(int32_t AValue);
  // The top value; the caller makes sure the stack is not empty.
  int32_t Pop();
  void Clear() { FUsed = 0; }
  // Removes the value ADepth places below the top (0 is the top) and answers it; the values above move down.
  int32_t PopInternal(int ADepth);
  int Used() const { return FUsed; }
  // The value ADepth places below the top.
  int32_t Peek(int ADepth) const { return FData[FUsed - 1 - ADepth]; }

private:
  std::vector<int32_t> FData = std::vector<int32_t>(6);
  int FUsed = 0;
};

// The drawing state of one load, given to the parsers of that load (the sheets of one DWF package share it).
struct TkvW2DState {
  TkvW2DState() { Reset(); }
  // The state at the start of a load.
  void Reset();
  // The default 256-entry colour map (RGBA).
  static const std::array<std::array<uint8_t, 4>, 256>& DefaultColorMap();
  // The current colour from the components: through the map when AByIndex (the index in Red); black is by layer.
  void UpdateColor(bool AByIndex);

  int Red = 0, Green = 0, Blue = 0, Alpha = 255;
  bool IndexFlag = false;
  TColor Color = 0;
  int LineWeight = 0;
  std::vector<std::array<uint8_t, 4>> ColorMap;
  int CustomMapSize = 0;
  bool Visible = true;
  bool Fill = false;
  int32_t FontHeight = 0;
  double FontRotation = 0;
};

// What the DWF stream parsers share: the data read in place, the byte readers (reads past the end give zeros), the
// entities made, the text style and the nesting of decompressed data.
class TwxdParser {
public:
  using TProgressEvent = std::function<void(TwxdParser& ASender, double APercent)>;

  explicit TwxdParser(TkvW2DState& AState);
  virtual ~TwxdParser();
  TwxdParser(const TwxdParser&) = delete;
  TwxdParser& operator=(const TwxdParser&) = delete;

  // Parses the stream from its position into ADocument (which must outlive the parser's entities' hand-over). A
  // stream without the parser's header raises EFormatError "File Format Error"; malformed constructs ECmndError.
  void LoadFromStream(TkvDXFConverter* ADocument, plat::TStream& AStream);

  // The entities made, in stream order; the caller takes them.
  std::vector<TObjectPtr<TkvDXFEntity>>& Entities() { return FEntities; }
  TColor BackgroundColor() const { return FBackgroundColor; }
  void SetOnProgress(TProgressEvent AEvent) { FOnProgress = std::move(AEvent); }
  // Entities beyond this many are not kept (kvW2DMaxEntities unless set).
  void SetMaxEntities(size_t AValue) { FMaxEntities = AValue; }

protected:
  virtual void Parse() = 0;
  virtual bool CheckHeader() = 0;
  [[noreturn]] void Error(const char* AMessage) const;

  uint8_t ByteAt(int64_t APos) const { return APos >= 0 && APos < FDataLength ? FPData[APos] : 0; }
  uint8_t PeekByte() const { return ByteAt(FCnt); }
  uint8_t ReadByte() { return ByteAt(FCnt++); }
  uint16_t ReadWord();
  int16_t ReadSmallInt() { return static_cast<int16_t>(ReadWord()); }
  int32_t ReadInt32();
  // A byte 1 to 255, or after a 0 byte a word plus 256 (kept to 16 bits, taken as signed).
  int ReadCount();
  // The bytes after the position (0 at or past the end).
  int64_t Left() const { return FCnt < FDataLength ? FDataLength - FCnt : 0; }
  bool AtEnd() const { return FCnt >= FDataLength; }

  // Parses other data (decompressed bytes) from APosition with the same state, then puts the current data back with
  // the position after the block. Blocks nest at most kvMaxBlockDepth deep (deeper ones raise ECmndError).
  void ParseData(const std::vector<uint8_t>& AData, int64_t APosition, int64_t AResumeAt);
  // A zlib stream from the current position, inflated (at most kvMaxUnpackedSize bytes) and parsed through ParseData;
  // the position resumes after the stream. With AUseDictionary a request for the preset dictionary gets the W2D
  // dictionary's first kvW2DZlibDictionarySize bytes; without, such a request is damage. Damaged data parses nothing.
  void InflateAndParse(bool AUseDictionary);
  void ReportProgress();
  // The document's text style of that name (made when missing), whose font becomes the name.
  void SetStyle(const UnicodeString& AFontName);
  // Gives the entity the current colour, line weight and visibility and keeps it (or frees it past the cap).
  void AddEntity(TObjectPtr<TkvDXFEntity> AEntity, bool AWithWeight = true);

  static constexpr int kvMaxBlockDepth = 8;

  TkvW2DState& FState;
  TkvDXFConverter* FConv = nullptr;
  const uint8_t* FPData = nullptr;
  int64_t FCnt = 0;
  int64_t FDataLength = 0;
  double FPercent = 0;
  TFPoint FPoint{};
  TkvDXFStyle* FStyle = nullptr;
  double FXScale = 1.0;
  // The font's oblique angle (degrees), given to each text as its own.
  double FOblique = 0;
  TColor FBackgroundColor = 0xFFFFFF;
  TProgressEvent FOnProgress;
  std::vector<TObjectPtr<TkvDXFEntity>> FEntities;
  size_t FMaxEntities = kvW2DMaxEntities;
  int FBlockDepth = 0;
};

class Tw2dParser : public TwxdParser {
public:
  explicit Tw2dParser(TkvW2DState& AState) : TwxdParser(AState) {}

protected:
  void Parse() override;
  bool CheckHeader() override;

private:
  void ReadLZBlock();
  void ReadZlibBlock();
  void ParseSingleByte();
  void ParseExtendedASCII(int ADepth);
  void ParseExtendedBinary();
  void SkipBlanks();

  int32_t ReadASCIIInt();
  int32_t ReadASCIIIntAfterBlanks();
  void ReadASCIIPoint();
  void ReadPoint32();
  void ReadPoint16();
  double ReadAngle() { return ReadWord() * 360.0 / 65536.0; }
  // A readable colour: direct (r,g,b,a) or an index; answers whether it was an index.
  bool ReadASCIIColor();
  UnicodeString ReadString();
  UnicodeString ReadName();
  void SkipScoreList();

  using TPointReader = void (Tw2dParser::*)();
  void AddLines(int ACount, TPointReader ARead);
  void AddPolyline(int ACount, TPointReader ARead, bool AColorPerVertex);
  void AddTriangleStripOutline(int ACount, TPointReader ARead, bool AColorPerVertex);
  void AddContourSet(TPointReader ARead);
  void SkipPoints(int ACount, TPointReader ARead);
  void AddLine(const TFPoint& A, const TFPoint& B);
  void AddCircle(const TFPoint& ACenter, double ARadius);
  void AddText(const TFPoint& APosition, const UnicodeString& AText);
  void SetColorMap(std::vector<std::array<uint8_t, 4>> AMap);

  double FAbsX = 0, FAbsY = 0;
  double FRelX = 0, FRelY = 0;
  std::vector<std::array<uint8_t, 4>> FCustomColorMap;
};
