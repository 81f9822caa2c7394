// The DWF stream-parser base, the W2D opcode parser, the W2D drawing state and TkvEasyStack.
#include "formats/W2DParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <zlib.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvPolylines.h"
#include "formats/kvZip.h"
#include "foundation/kvFunctionPlane.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

namespace {

// Decodes W2D opcodes into drawing entities. LoadFromStream copies the stream into memory, checks
// the header and runs Parse, whose loop hands each opcode to the single-byte, extended ASCII or
// extended binary reader. Compressed blocks are unpacked into a buffer of their own and go through
// ParseData, which points the parser at that buffer, calls Parse again and then puts the outer
// position back. The readers share the cursor FCnt, the last point FPoint, a running relative
// position and FState, whose colour and visibility AddEntity stamps on new entities. Operands must
// therefore be read in stream order, even where their values are dropped.
constexpr const char* W2DCorrupt = "Corrupt File Error";
constexpr const char* W2DExtAscii = "ExtASCII error code";
constexpr const char* W2DExtBinary = "ExtBinary comand format error";
constexpr const char* W2DLZBeforeHistory =
    "Corrupt File Error: an LZ reference reaches before the start of the compression dictionary.";
// Extended ASCII opcodes nest at most this deep.
constexpr int W2DMaxAsciiDepth = 64;
// Names of extended ASCII opcodes are kept up to this length.
constexpr size_t W2DMaxNameLength = 4096;

bool W2DIsBlank(uint8_t B) { return B == ' ' || B == '\t' || B == '\n' || B == '\r'; }

}  // namespace

// --- TkvEasyStack -------------------------------------------------------------------------------------------------------

void TkvEasyStack::Push(int32_t AValue)
{
  // A size of 0 or 1 becomes 2 and larger sizes double. FUsed, not the vector's size, says how
  // many items are valid.
  if (FUsed >= static_cast<int>(FData.size())) FData.resize(FData.size() <= 1 ? 2 : FData.size() * 2);
  FData[FUsed++] = AValue;
}

// The caller must make sure that an item is left; the slot stays allocated for the next Push.
int32_t TkvEasyStack::Pop() { return FData[--FUsed]; }

// Takes out the item ADepth places below the top and closes the gap. With 5 items and a depth of 1
// the index is 3, and the item at 4 moves down to 3. ADepth must lie in 0 to FUsed - 1.
int32_t TkvEasyStack::PopInternal(int ADepth)
{
  const int index = FUsed - 1 - ADepth;
  const int32_t value = FData[index];
  std::copy(FData.begin() + index + 1, FData.begin() + FUsed, FData.begin() + index);
  --FUsed;
  return value;
}

// --- The drawing state ------------------------------------------------------------------------------------------------

const std::array<std::array<uint8_t, 4>, 256>& TkvW2DState::DefaultColorMap()
{
  // Built once, on first use. The layout is 10 fixed colours (0 to 9), a 6 x 6 x 6 colour cube (10
  // to 225), 20 greys (226 to 245) and 10 more fixed colours (246 to 255), all with alpha 255.
  static const std::array<std::array<uint8_t, 4>, 256> map = [] {
    std::array<std::array<uint8_t, 4>, 256> m{};
    const uint8_t first[10][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                                  {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    const uint8_t last[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                                 {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 10; ++i) m[i] = {first[i][0], first[i][1], first[i][2], 255};
    // Each channel steps by 51, so 0 to 5 covers 0 to 255. Red 5, green 0, blue 0 lands at 10 +
    // 180 = 190 and holds (255, 0, 0).
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          m[10 + 36 * r + 6 * g + b] = {static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                                        static_cast<uint8_t>(51 * b), 255};
    for (int j = 0; j < 20; ++j) {
      // Integer division spreads the 20 greys over the full range: j = 1 gives 13 and j = 19 gives
      // 255.
      const auto grey = static_cast<uint8_t>(j * 255 / 19);
      m[226 + j] = {grey, grey, grey, 255};
    }
    for (int i = 0; i < 10; ++i) m[246 + i] = {last[i][0], last[i][1], last[i][2], 255};
    return m;
  }();
  return map;
}

void TkvW2DState::Reset()
{
  Red = Green = Blue = 0;
  Alpha = 255;
  IndexFlag = false;
  // This is also what UpdateColor yields for the black set above, so colour and components agree
  // after a reset.
  Color = clByLayerCode;
  LineWeight = 0;
  ColorMap.assign(DefaultColorMap().begin(), DefaultColorMap().end());
  CustomMapSize = 0;
  Visible = true;
  Fill = false;
  FontHeight = 0;
  FontRotation = 0;
}

// Derives Color from the components. With AByIndex, Red holds a map index on entry and is replaced
// by the red component of that entry, so calling it twice for one index would look up the wrong
// entry. An index outside the map gives black.
void TkvW2DState::UpdateColor(bool AByIndex)
{
  if (AByIndex) {
    const int index = Red;
    if (index >= 0 && index < static_cast<int>(ColorMap.size())) {
      Red = ColorMap[index][0];
      Green = ColorMap[index][1];
      Blue = ColorMap[index][2];
    } else {
      Red = Green = Blue = 0;
    }
  }
  // Red goes into the low byte: red 255, green 128, blue 0 gives 0x0080FF. Masking keeps readable
  // components above 255 from spilling into the next channel.
  const TColor value = static_cast<TColor>(Red & 0xFF) | static_cast<TColor>(Green & 0xFF) << 8 |
                       static_cast<TColor>(Blue & 0xFF) << 16;
  // Black is stored as the by-layer colour, so code that needs real black, such as the
  // "Background" opcode, has to translate it back.
  Color = value == 0 ? clByLayerCode : value;
}

// --- TwxdParser ---------------------------------------------------------------------------------------------------------

TwxdParser::TwxdParser(TkvW2DState& AState) : FState(AState) {}

TwxdParser::~TwxdParser() = default;

// Throws with the current position as the address. The position counts within the data being
// parsed at that moment: inside a compressed block it is an offset into the unpacked buffer, which
// for LZ blocks includes the dictionary in front.
void TwxdParser::Error(const char* AMessage) const
{
  ECmndError error{std::string_view(AMessage)};
  error.Addr = static_cast<int>(std::clamp<int64_t>(FCnt, 0, INT32_MAX));
  throw error;
}

uint16_t TwxdParser::ReadWord()
{
  // The low byte is read in a statement of its own because the order of two ReadByte calls within
  // one expression is not fixed by the language. ReadInt32 does the same with its words.
  const uint16_t low = ReadByte();
  return static_cast<uint16_t>(low | ReadByte() << 8);
}

int32_t TwxdParser::ReadInt32()
{
  const uint32_t low = ReadWord();
  return static_cast<int32_t>(low | static_cast<uint32_t>(ReadWord()) << 16);
}

// A count of 1 to 255 takes one byte; a first byte of 0 announces a word that is added to 256, so
// 0 followed by 44 means 300. The sum is cut to signed 16 bits, so words from 32512 up give a
// negative count, and callers have to cope with that.
int TwxdParser::ReadCount()
{
  const int first = ReadByte();
  if (first != 0) return first;
  return static_cast<int16_t>(static_cast<uint16_t>(ReadWord() + 256));
}

void TwxdParser::LoadFromStream(TkvDXFConverter* ADocument, plat::TStream& AStream)
{
  FConv = ADocument;
  FConv->SetUseSHXFonts(false);
  const int64_t size = std::max<int64_t>(AStream.Remaining(), 0);
  // The whole stream is held in this local buffer and FPData only points into it, so the pointer
  // must be cleared before the function is left, by return or by exception.
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (size > 0) AStream.ReadBuffer(data.data(), size);
  FPData = data.data();
  FDataLength = size;
  FCnt = 0;
  FPercent = 0;
  if (!CheckHeader()) {
    EFormatError error{std::string_view("File Format Error")};
    // Cleared by hand, since the Detach guard further down does not exist yet at this point.
    FPData = nullptr;
    FDataLength = 0;
    throw error;
  }
  // A negative position tells Parse that this is the main stream, where it has to step over the
  // header; blocks come in with a position of 0 or more.
  FCnt = -1;
  FBackgroundColor = 0xFFFFFF;
  FState.FontRotation = 0;
  struct Detach {
    TwxdParser& P;
    ~Detach()
    {
      P.FPData = nullptr;
      P.FDataLength = 0;
    }
  } detach{*this};
  Parse();
}

// Parses AData from APosition as if it stood in place of the block, then continues the outer data
// at AResumeAt. AData must outlive the call, because only a pointer to it is kept.
void TwxdParser::ParseData(const std::vector<uint8_t>& AData, int64_t APosition, int64_t AResumeAt)
{
  // Unpacked data may hold further blocks, each adding a level of Parse and ParseData to the call
  // stack, so the nesting is bounded.
  if (FBlockDepth >= kvMaxBlockDepth) Error(W2DCorrupt);
  const uint8_t* data = FPData;
  const int64_t length = FDataLength;
  const double percent = FPercent;
  FPercent = length > 0 ? static_cast<double>(AResumeAt) / static_cast<double>(length) : 0;
  FPData = AData.data();
  FDataLength = static_cast<int64_t>(AData.size());
  FCnt = APosition;
  ++FBlockDepth;
  // Restoring in a destructor brings back the outer buffer on an exception too; otherwise FPData
  // would point into a block buffer that is already freed.
  struct Restore {
    TwxdParser& P;
    const uint8_t* Data;
    int64_t Length, Resume;
    double Percent;
    ~Restore()
    {
      --P.FBlockDepth;
      P.FPData = Data;
      P.FDataLength = Length;
      P.FCnt = Resume;
      P.FPercent = Percent;
    }
  } restore{*this, data, length, AResumeAt, percent};
  Parse();
}

void TwxdParser::ReportProgress()
{
  if (FOnProgress && FDataLength > 0)
    FOnProgress(*this, (static_cast<double>(FCnt) / static_cast<double>(FDataLength) + FPercent) * 100.0);
}

// The style stays current for all later texts until the next font is set; if none is found,
// AddText falls back to "STANDARD".
void TwxdParser::SetStyle(const UnicodeString& AFontName)
{
  FStyle = FConv->StyleByName(AFontName);
  if (FStyle) FStyle->SetFontName(AFontName);
}

void TwxdParser::AddEntity(TObjectPtr<TkvDXFEntity> AEntity, bool AWithWeight)
{
  // Past the cap the entity is freed with its pointer, but parsing goes on, so the state changes
  // and positions that follow are still read.
  if (FEntities.size() >= FMaxEntities) return;
  AEntity->SetColor(FState.Color);
  // Texts pass false here and keep the line weight they were created with.
  if (AWithWeight) AEntity->SetLWeight(FState.LineWeight);
  AEntity->SetVisibility(FState.Visible);
  FEntities.push_back(std::move(AEntity));
}

// --- Tw2dParser: numbers, points, colours, strings ----------------------------------------------------------------------

bool Tw2dParser::CheckHeader()
{
  // The length test must come first, as the comparisons below read bytes 0 to 5. Accepted openings
  // are "(DWF V" and "(W2D V".
  if (FDataLength < 6) return false;
  return (std::memcmp(FPData, "(DWF", 4) == 0 || std::memcmp(FPData, "(W2D", 4) == 0) && FPData[4] == ' ' &&
         FPData[5] == 'V';
}

void Tw2dParser::SkipBlanks()
{
  while (FCnt < FDataLength && W2DIsBlank(FPData[FCnt])) ++FCnt;
}

// Reads an optional "-" and the digits after it, stopping at the first other byte without
// consuming it. Without any digit the result is 0 and nothing but the sign is consumed.
int32_t Tw2dParser::ReadASCIIInt()
{
  bool negative = false;
  if (PeekByte() == '-') {
    negative = true;
    ++FCnt;
  }
  int64_t value = 0;
  while (FCnt < FDataLength && FPData[FCnt] >= '0' && FPData[FCnt] <= '9') {
    // Capping at every digit keeps the 64-bit value from overflowing, however long the number is;
    // "99999999999" gives 2147483647.
    value = std::min<int64_t>(value * 10 + (FPData[FCnt] - '0'), INT32_MAX);
    ++FCnt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t Tw2dParser::ReadASCIIIntAfterBlanks()
{
  SkipBlanks();
  return ReadASCIIInt();
}

void Tw2dParser::ReadASCIIPoint()
{
  const int32_t x = ReadASCIIIntAfterBlanks();
  // Steps over the separator whatever it is: "120,45" gives X 120 and Y 45. Readable points are
  // absolute and leave the running relative position alone.
  ++FCnt;
  const int32_t y = ReadASCIIInt();
  FPoint = TFPoint{static_cast<double>(x), static_cast<double>(y), 0};
}

// Binary points are offsets from the previous binary point, and the 16-bit and 32-bit forms share
// one running position. Every such point has to be read, drawn or not, or all later ones would
// shift.
void Tw2dParser::ReadPoint32()
{
  const int32_t dx = ReadInt32();
  const int32_t dy = ReadInt32();
  FRelX += dx;
  FRelY += dy;
  FPoint = TFPoint{FRelX, FRelY, 0};
}

void Tw2dParser::ReadPoint16()
{
  const int16_t dx = ReadSmallInt();
  const int16_t dy = ReadSmallInt();
  FRelX += dx;
  FRelY += dy;
  FPoint = TFPoint{FRelX, FRelY, 0};
}

// Returns true for a lone map index, left in Red, and false for "r,g,b,a", which is the argument
// UpdateColor expects. The four components are stored only after all of them have been read, so a
// damaged colour leaves the state as it was.
bool Tw2dParser::ReadASCIIColor()
{
  const int32_t first = ReadASCIIIntAfterBlanks();
  if (PeekByte() != ',') {
    FState.Red = first;
    FState.IndexFlag = true;
    return true;
  }
  ++FCnt;
  const int32_t green = ReadASCIIInt();
  if (ReadByte() != ',') Error(W2DExtAscii);
  const int32_t blue = ReadASCIIInt();
  if (ReadByte() != ',') Error(W2DExtAscii);
  const int32_t alpha = ReadASCIIInt();
  FState.Red = first;
  FState.Green = green;
  FState.Blue = blue;
  FState.Alpha = alpha;
  FState.IndexFlag = false;
  return false;
}

// Reads a text in one of four forms: "{", a 32-bit count, that many 16-bit units and "}"; hex
// digits in double quotes; bytes in single quotes; or bare bytes up to a blank or ")", which is
// left unread.
UnicodeString Tw2dParser::ReadString()
{
  SkipBlanks();
  UnicodeString result;
  if (PeekByte() == '{') {
    ++FCnt;
    const int32_t count = ReadInt32();
    // Each unit takes two bytes, so a count above half of the data left cannot be met; testing it
    // here also keeps the reserve below from asking for a huge block.
    if (count < 0 || count > Left() / 2) Error(W2DCorrupt);
    result.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) result += static_cast<char16_t>(ReadWord());
    if (ReadByte() != '}') Error("Corrupt File Error: no final } for text.");
    return result;
  }
  TkvEasyStack bytes;
  const uint8_t first = PeekByte();
  const uint8_t quote = first == '"' || first == '\'' ? first : 0;
  if (quote) ++FCnt;
  bool atFirst = true;
  while (!AtEnd()) {
    uint8_t b = PeekByte();
    if (quote) {
      if (b == quote) {
        ++FCnt;
        break;
      }
    } else {
      if (W2DIsBlank(b) || b == ')') break;
      // A bare text may begin with "(" or an apostrophe-free byte but may not contain an unescaped
      // "(", "{" or apostrophe further on.
      if ((b == '(' && !atFirst) || b == '{' || (b == '\'' && !atFirst)) Error(W2DCorrupt);
    }
    ++FCnt;
    // A backslash makes the next byte plain text, so a closing quote, ")" or blank can be part of
    // the value.
    if (b == '\\') b = ReadByte();
    bytes.Push(b);
    if (bytes.Used() > 65536) Error("Corrupt File Error: exceeded the limit of the text");
    atFirst = false;
  }
  const int n = bytes.Used();
  if (quote == '"') {
    // Four hex digits, highest first, make one 16-bit unit: 0041 gives "A". A digit count that is
    // no multiple of 4 is therefore damage.
    if (n % 4 != 0) Error(W2DCorrupt);
    for (int i = 0; i < n; i += 4) {
      uint32_t unit = 0;
      for (int k = 0; k < 4; ++k) {
        // The stack is addressed from its top, so n - 1 - i - k turns a reading position into a
        // depth.
        const int digit = HexDigitValue(static_cast<char16_t>(bytes.Peek(n - 1 - i - k)));
        if (digit < 0) Error(W2DCorrupt);
        unit = unit << 4 | static_cast<uint32_t>(digit);
      }
      result += static_cast<char16_t>(unit);
    }
    return result;
  }
  result.resize(static_cast<size_t>(n));
  // Each byte becomes the character with the same code; no code page is applied.
  for (int i = 0; i < n; ++i) result[static_cast<size_t>(i)] = static_cast<char16_t>(bytes.Peek(n - 1 - i) & 0xFF);
  return result;
}

// Unlike ReadString this knows no escapes and raises no error: a bare name ends before a blank or
// a parenthesis, and a name at the length limit is cut, its rest left for the caller to skip.
UnicodeString Tw2dParser::ReadName()
{
  SkipBlanks();
  UnicodeString name;
  const bool quoted = PeekByte() == '"' || PeekByte() == '\'';
  const uint8_t quote = PeekByte();
  if (quoted) ++FCnt;
  while (!AtEnd() && name.size() < W2DMaxNameLength) {
    const uint8_t b = PeekByte();
    if (quoted ? b == quote : (W2DIsBlank(b) || b == ')' || b == '(')) break;
    name += static_cast<char16_t>(b);
    ++FCnt;
  }
  if (quoted && PeekByte() == quote) ++FCnt;
  return name;
}

void Tw2dParser::SkipScoreList()
{
  const int n = ReadByte();
  // A first byte of 5 gives length 4 and skips three counts, a first byte of 1 skips none, and 0
  // takes the length from the next word. The values serve only to reach the data behind the list.
  const int length = n == 0 ? ReadWord() : n - 1;
  for (int i = 1; i < length && !AtEnd(); ++i) ReadCount();
}

void Tw2dParser::SetColorMap(std::vector<std::array<uint8_t, 4>> AMap)
{
  FCustomColorMap = std::move(AMap);
  FState.ColorMap = FCustomColorMap;
  // The size is taken from the member because AMap has been moved from. UpdateColor checks indexes
  // against the new map, so a short map turns higher indexes black.
  FState.CustomMapSize = static_cast<int>(FCustomColorMap.size());
}

// --- Tw2dParser: entities -----------------------------------------------------------------------------------------------

void Tw2dParser::AddLine(const TFPoint& A, const TFPoint& B)
{
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(A);
  line->SetPoint1(B);
  AddEntity(TObjectPtr<TkvDXFEntity>(line.release()));
}

void Tw2dParser::AddCircle(const TFPoint& ACenter, double ARadius)
{
  TObjectPtr<TkvDXFCircle> circle(new TkvDXFCircle());
  circle->SetPoint(ACenter);
  circle->SetRadius(ARadius);
  AddEntity(TObjectPtr<TkvDXFEntity>(circle.release()));
}

void Tw2dParser::AddText(const TFPoint& APosition, const UnicodeString& AText)
{
  TObjectPtr<TkvDXFText> text(new TkvDXFText());
  text->SetPoint(APosition);
  // The style, scale, oblique angle, height and rotation come from the latest font settings, so
  // those opcodes must precede the text they apply to.
  text->SetStyle(FStyle ? static_cast<TkvDXFEntity*>(FStyle) : FConv->StyleByName(u"STANDARD"));
  text->SetHeight(FState.FontHeight * 0.64);
  text->SetScale(FXScale);
  text->SetObliqueAngle(FOblique);
  text->SetRotation(FState.FontRotation);
  text->SetText(AText);
  AddEntity(TObjectPtr<TkvDXFEntity>(text.release()), false);
}

void Tw2dParser::AddLines(int ACount, TPointReader ARead)
{
  for (int i = 0; i < ACount && !AtEnd(); ++i) {
    (this->*ARead)();
    // Copied, because the next read overwrites FPoint; with the relative readers the end point is
    // an offset from this start.
    const TFPoint start = FPoint;
    (this->*ARead)();
    AddLine(start, FPoint);
  }
}

void Tw2dParser::AddPolyline(int ACount, TPointReader ARead, bool AColorPerVertex)
{
  TObjectPtr<TkvDXFPolyline> polyline(new TkvDXFPolyline());
  polyline->SetFlags(PolylineFlag3D);
  // At least two points are read, whatever the count says, so a count of 0, 1 or below still
  // consumes two points.
  const int count = std::max(ACount, 2);
  for (int i = 0; i < count && (i < 2 || !AtEnd()); ++i) {
    (this->*ARead)();
    // The four bytes of colour behind each point are read only to reach the next point; the
    // polyline keeps the single current colour.
    if (AColorPerVertex) ReadInt32();
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint(FPoint);
    // If the polyline refuses the vertex, the smart pointer keeps it and frees it; on success
    // ownership passes to the polyline.
    if (polyline->AddEntity(vertex.get()) >= 0) vertex.release();
  }
  AddEntity(TObjectPtr<TkvDXFEntity>(polyline.release()));
}

void Tw2dParser::AddTriangleStripOutline(int ACount, TPointReader ARead, bool AColorPerVertex)
{
  std::vector<TFPoint> points;
  // The minimum of two also guarantees that points[0] and points[1] exist below.
  const int count = std::max(ACount, 2);
  for (int i = 0; i < count && (i < 2 || !AtEnd()); ++i) {
    (this->*ARead)();
    if (AColorPerVertex) ReadInt32();
    points.push_back(FPoint);
  }
  const size_t n = points.size();
  AddLine(points[0], points[1]);
  for (size_t i = 0; i + 2 < n; ++i) AddLine(points[i], points[i + 2]);
  if (n > 2) AddLine(points[n - 2], points[n - 1]);
}

void Tw2dParser::AddContourSet(TPointReader ARead)
{
  const int contours = ReadCount();
  std::vector<int> counts;
  // All the counts stand ahead of the first point, so they have to be collected before any contour
  // is drawn.
  for (int i = 0; i < contours && !AtEnd(); ++i) counts.push_back(ReadCount());
  for (int count : counts) {
    // A contour without points has nothing in the stream and must not consume a point of the next
    // one. The others become open chains of lines: no line is added from the last point to the
    // first.
    if (count <= 0 || AtEnd()) continue;
    (this->*ARead)();
    for (int i = 1; i < count && !AtEnd(); ++i) {
      const TFPoint from = FPoint;
      (this->*ARead)();
      AddLine(from, FPoint);
    }
  }
}

// Draws nothing, but the relative readers still move the running position on, which the opcodes
// that follow build upon.
void Tw2dParser::SkipPoints(int ACount, TPointReader ARead)
{
  for (int i = 0; i < ACount && !AtEnd(); ++i) (this->*ARead)();
}

// --- Tw2dParser: the opcode loop ----------------------------------------------------------------------------------------

void Tw2dParser::Parse()
{
  // Only the main stream arrives with -1 and skips its 12 header bytes. Parse also runs for each
  // block, so visibility and the default colour map are set anew at the start of a block as well.
  if (FCnt < 0) FCnt = 12;
  FAbsX = FAbsY = 0;
  FState.Visible = true;
  FState.ColorMap.assign(TkvW2DState::DefaultColorMap().begin(), TkvW2DState::DefaultColorMap().end());
  while (FCnt < FDataLength - 2) {
    SkipBlanks();
    if (PeekByte() == '{') {
      // Behind "{" come a 4-byte size and a 2-byte opcode, hence offsets 5 and 6. The opcode is
      // only looked at here, as the readers called below expect the cursor on the "{".
      const int kind = ByteAt(FCnt + 5) | ByteAt(FCnt + 6) << 8;
      if (kind == 0x0010 || kind == 0x0123) {
        ReportProgress();
        ReadLZBlock();
        continue;
      }
      if (kind == 0x0011) {
        ReportProgress();
        ReadZlibBlock();
        continue;
      }
    }
    ReportProgress();
    const uint8_t b = PeekByte();
    if (b == '(')
      ParseExtendedASCII(0);
    else if (b == '{')
      ParseExtendedBinary();
    else
      ParseSingleByte();
  }
}

void Tw2dParser::ReadLZBlock()
{
  // Steps over "{", the 4-byte size and the 2-byte opcode. The end is found by the zero token or
  // the end of the data, not by the size.
  FCnt += 7;
  const std::span<const uint8_t> history = W2DCompressionDictionary();
  const size_t dictionary = history.size();
  const auto limit = static_cast<size_t>(std::max<int64_t>(kvMaxUnpackedSize(), 0)) + dictionary;
  std::vector<uint8_t> out(history.begin(), history.end());
  while (!AtEnd()) {
    // The low four bits count the literal bytes, the high four the match, and 15 in either adds
    // another byte. Token 0x42 copies 2 literals and then 4 + 3 = 7 bytes from the history; its
    // distance word is stored less 1.
    const uint8_t token = ReadByte();
    if (token == 0) break;
    int64_t literal = token & 0x0F;
    if (literal == 15) literal += ReadByte();
    literal = std::min(literal, Left());
    if (out.size() + static_cast<size_t>(literal) > limit) Error(W2DCorrupt);
    if (literal > 0) {
      out.insert(out.end(), FPData + FCnt, FPData + FCnt + literal);
      FCnt += literal;
    }
    int match = token >> 4;
    if (match == 0) continue;
    if (match == 15) match += ReadByte();
    const size_t length = static_cast<size_t>(match) + 3;
    const size_t distance = static_cast<size_t>(ReadWord()) + 1;
    // The history starts with the whole dictionary: a reference before it is damage.
    if (distance > out.size()) Error(W2DLZBeforeHistory);
    if (out.size() + length > limit) Error(W2DCorrupt);
    const size_t from = out.size() - distance;
    // Copied byte by byte, because a match may overlap its own output: distance 1 and length 7
    // repeat the last byte seven times.
    for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
  }
  // The dictionary stays in the buffer because references reach into it, but parsing starts behind
  // it.
  ParseData(out, static_cast<int64_t>(dictionary), FCnt);
}

void Tw2dParser::ReadZlibBlock()
{
  FCnt += 7;
  InflateAndParse(true);
}

// Inflates from the cursor to the end of the zlib stream and parses the result. Truncated data is
// parsed as far as it was unpacked; damaged data is parsed as an empty block, so the outer stream
// goes on behind the bytes zlib has consumed.
void TwxdParser::InflateAndParse(bool AUseDictionary)
{
  const int64_t start = std::min(FCnt, FDataLength);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return;
  struct End {
    z_stream& Z;
    ~End() { inflateEnd(&Z); }
  } end{zs};
  const int64_t limit = kvMaxUnpackedSize();
  zs.next_in = const_cast<Bytef*>(FPData + start);
  zs.avail_in = static_cast<uInt>(std::min<int64_t>(FDataLength - start, std::numeric_limits<uInt>::max()));
  std::vector<uint8_t> out;
  bool good = true, dictionaryGiven = false;
  for (;;) {
    const size_t used = out.size() - zs.avail_out;
    // The output count starts at 0, so the first pass allocates too. next_out has to be set again
    // after each resize, because the vector may have moved. The limit is tested before growing by
    // another 64 KB.
    if (zs.avail_out == 0) {
      if (static_cast<int64_t>(out.size()) >= limit) Error(W2DCorrupt);
      out.resize(out.size() + 65536);
      zs.next_out = out.data() + used;
      zs.avail_out = 65536;
    }
    const int result = inflate(&zs, Z_SYNC_FLUSH);
    // zlib asks for the preset dictionary once, after reading the stream header; a second request
    // or a refused dictionary counts as damage.
    if (result == Z_NEED_DICT && AUseDictionary) {
      if (dictionaryGiven || inflateSetDictionary(&zs, W2DCompressionDictionary().data(),
                                                  static_cast<uInt>(kvW2DZlibDictionarySize)) != Z_OK) {
        good = false;
        break;
      }
      dictionaryGiven = true;
      continue;
    }
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      good = false;
      break;
    }
    // Space left in the output means that the input has run out; a full buffer means there may be
    // more to come, so the loop grows it and goes on.
    if (zs.avail_out != 0 || result == Z_STREAM_END || result == Z_BUF_ERROR) break;
  }
  out.erase(out.end() - static_cast<std::ptrdiff_t>(std::min<size_t>(zs.avail_out, out.size())), out.end());
  // Whatever zlib did not consume belongs to the outer data again.
  const int64_t resume = FDataLength - static_cast<int64_t>(zs.avail_in);
  if (!good) out.clear();
  ParseData(out, 0, resume);
}

// Reads one opcode byte and its operands. Opcodes that draw nothing here still read their
// operands, since the next opcode is found only by consuming exactly the right number of bytes.
void Tw2dParser::ParseSingleByte()
{
  const uint8_t opcode = ReadByte();
  // Readable counts are bounded by the data left (every readable point takes at least one byte).
  const auto asciiCount = [this] {
    return static_cast<int>(std::clamp<int64_t>(ReadASCIIIntAfterBlanks(), 0, std::min<int64_t>(Left(), INT32_MAX)));
  };
  switch (opcode) {
    case 0x03:
      FState.Red = ReadByte();
      FState.Green = ReadByte();
      FState.Blue = ReadByte();
      FState.Alpha = ReadByte();
      FState.UpdateColor(false);
      break;
    case 0x06: {
      // Each set bit announces a field, and the fields follow in the order of the bits, so the
      // unused ones must be read too. Fields that are absent keep their former values.
      const uint16_t mask = ReadWord();
      if (mask & 0x0001) SetStyle(ReadString());
      for (uint16_t bit : {0x0002, 0x0004, 0x0008, 0x0010})
        if (mask & bit) ReadByte();
      if (mask & 0x0020) FState.FontHeight = ReadInt32();
      if (mask & 0x0040) FState.FontRotation = ReadAngle();
      // 1024 stands for a scale of 1, so 1536 gives 1.5.
      if (mask & 0x0080) FXScale = ReadWord() / 1024.0;
      if (mask & 0x0100) ReadWord();
      if (mask & 0x0200) FOblique = ReadAngle();
      if (mask & 0x0400) ReadInt32();
      break;
    }
    case 0x07:
      AddTriangleStripOutline(ReadCount(), &Tw2dParser::ReadPoint16, true);
      break;
    case 0x0B:
      AddContourSet(&Tw2dParser::ReadPoint16);
      break;
    case 0x0C:
      AddLines(1, &Tw2dParser::ReadPoint16);
      break;
    case 0x10:
      AddPolyline(ReadCount(), &Tw2dParser::ReadPoint16, false);
      break;
    case 0x11:
      AddPolyline(ReadCount(), &Tw2dParser::ReadPoint16, true);
      break;
    case 0x12: {
      ReadPoint16();
      const TFPoint centre = FPoint;
      AddCircle(centre, ReadWord());
      break;
    }
    case 0x14:
      AddTriangleStripOutline(ReadCount(), &Tw2dParser::ReadPoint16, false);
      break;
    case 0x17:
      // A stored 25000 gives 10; the ASCII "LineWeight" opcode uses the same factor.
      FState.LineWeight = static_cast<int>(std::lround(ReadInt32() * 0.0004));
      break;
    case 0x18: {
      ReadPoint32();
      const TFPoint position = FPoint;
      const UnicodeString text = ReadString();
      SkipScoreList();
      SkipScoreList();
      // The bounds: their first edge runs along the baseline and gives the text's direction; bounds of one point
      // give none, and the font's rotation stays.
      ReadPoint32();
      const TFPoint a = FPoint;
      ReadPoint32();
      if (a.X != FPoint.X || a.Y != FPoint.Y) FState.FontRotation = GetAngleOfVector(a, FPoint, auDegrees, 1e-9);
      // The two remaining corners are read only to keep the running position right.
      ReadPoint32();
      ReadPoint32();
      // A byte of 1 gives SkipScoreList a length of 0, so just this byte is consumed.
      if (PeekByte() == 1) SkipScoreList();
      AddText(position, text);
      break;
    }
    case 'C':
      FState.Red = ReadASCIIIntAfterBlanks();
      FState.UpdateColor(true);
      break;
    case 'E': {
      ReadASCIIPoint();
      const TFPoint centre = FPoint;
      const int32_t major = ReadASCIIIntAfterBlanks();
      ++FCnt;
      const int32_t minor = ReadASCIIInt();
      TObjectPtr<TkvDXFEllipse> ellipse(new TkvDXFEllipse());
      ellipse->SetPoint(centre);
      ellipse->SetRadPt(TFPoint{static_cast<double>(major), 0, 0});
      // The ratio is minor to major, so 200 and 50 give 0.25; a major radius of 0 would divide by
      // zero and gets 1 instead.
      ellipse->SetRatio(major != 0 ? static_cast<double>(minor) / major : 1.0);
      ellipse->SetEndAngle(360);
      AddEntity(TObjectPtr<TkvDXFEntity>(ellipse.release()));
      break;
    }
    case 'F':
      FState.Fill = true;
      break;
    case 'G':
    case 'S':
      ReadASCIIIntAfterBlanks();
      break;
    case 'L': {
      ReadASCIIPoint();
      const TFPoint start = FPoint;
      ReadASCIIPoint();
      AddLine(start, FPoint);
      break;
    }
    case 'M':
      SkipPoints(asciiCount(), &Tw2dParser::ReadASCIIPoint);
      break;
    case 'N':
    case 's':
      ReadInt32();
      break;
    case 'O':
      FAbsX = ReadInt32();
      FAbsY = ReadInt32();
      // The origin is absolute and becomes the base for the relative points that follow.
      FRelX = FAbsX;
      FRelY = FAbsY;
      break;
    case 'P':
      AddPolyline(asciiCount(), &Tw2dParser::ReadASCIIPoint, false);
      break;
    case 'R': {
      ReadASCIIPoint();
      const TFPoint centre = FPoint;
      AddCircle(centre, ReadASCIIIntAfterBlanks());
      break;
    }
    case 'T':
      AddTriangleStripOutline(asciiCount(), &Tw2dParser::ReadASCIIPoint, false);
      break;
    case 'V':
      FState.Visible = true;
      break;
    case 'b': {
      const int count = ReadCount();
      ReadPoint32();
      // One start point and then three points per count are consumed; nothing is drawn.
      for (int i = 0; i < count && !AtEnd(); ++i) SkipPoints(3, &Tw2dParser::ReadPoint32);
      break;
    }
    case 'c':
      FState.Red = ReadByte();
      FState.UpdateColor(true);
      break;
    case 'e': {
      ReadPoint32();
      const TFPoint centre = FPoint;
      const int32_t major = ReadInt32();
      const int32_t minor = ReadInt32();
      const double start = ReadAngle();
      const double end = ReadAngle();
      ReadWord();
      TObjectPtr<TkvDXFEllipse> ellipse(new TkvDXFEllipse());
      ellipse->SetPoint(centre);
      ellipse->SetRadPt(TFPoint{static_cast<double>(major), 0, 0});
      ellipse->SetRatio(major != 0 ? static_cast<double>(minor) / major : 1.0);
      ellipse->SetStartAngle(start);
      ellipse->SetEndAngle(end);
      AddEntity(TObjectPtr<TkvDXFEntity>(ellipse.release()));
      break;
    }
    case 'f':
      FState.Fill = false;
      break;
    case 'g':
      AddTriangleStripOutline(ReadCount(), &Tw2dParser::ReadPoint32, true);
      break;
    case 'k':
      AddContourSet(&Tw2dParser::ReadPoint32);
      break;
    case 'l':
      AddLines(1, &Tw2dParser::ReadPoint32);
      break;
    case 'm':
      SkipPoints(ReadCount(), &Tw2dParser::ReadPoint32);
      break;
    case 'n':
      ReadSmallInt();
      break;
    case 'p':
      AddPolyline(ReadCount(), &Tw2dParser::ReadPoint32, false);
      break;
    case 'q':
      AddPolyline(ReadCount(), &Tw2dParser::ReadPoint32, true);
      break;
    case 'r': {
      ReadPoint32();
      const TFPoint centre = FPoint;
      AddCircle(centre, ReadInt32());
      break;
    }
    case 't':
      AddTriangleStripOutline(ReadCount(), &Tw2dParser::ReadPoint32, false);
      break;
    case 'v':
      FState.Visible = false;
      break;
    case 'w':
      SkipPoints(ReadCount(), &Tw2dParser::ReadPoint32);
      break;
    case 'x': {
      ReadPoint32();
      const TFPoint position = FPoint;
      AddText(position, ReadString());
      break;
    }
    case 0x87:
      ReadWord();
      break;
    case 0x8C: {
      // A plain byte rather than ReadCount: 0 means no lines here, not a longer count.
      const int count = ReadByte();
      AddLines(count, &Tw2dParser::ReadPoint16);
      break;
    }
    case 0x8D:
      SkipPoints(ReadCount(), &Tw2dParser::ReadPoint16);
      break;
    case 0x92: {
      ReadPoint32();
      const TFPoint centre = FPoint;
      const int32_t radius = ReadInt32();
      const double start = ReadAngle();
      double end = ReadAngle();
      // Equal angles stand for a full circle, which would otherwise be an arc of no length.
      if (end == start) end += 360;
      TObjectPtr<TkvDXFArc> arc(new TkvDXFArc());
      arc->SetPoint(centre);
      arc->SetRadius(radius);
      arc->SetStartAngle(start);
      arc->SetEndAngle(end);
      AddEntity(TObjectPtr<TkvDXFEntity>(arc.release()));
      break;
    }
    case 0xAC:
      ReadCount();
      break;
    default:
      // Unknown bytes are passed over one at a time, which also disposes of the "}" that
      // ParseExtendedBinary leaves at the cursor.
      break;
  }
}

// Expects the cursor on "(" and leaves it behind the matching ")". Known names read their
// operands; whatever remains is skipped, except that nested opcodes are carried out, even inside
// an unknown one.
void Tw2dParser::ParseExtendedASCII(int ADepth)
{
  if (ADepth >= W2DMaxAsciiDepth) Error(W2DExtAscii);
  ++FCnt;
  const UnicodeString name = ReadName();
  if (name == u"Background") {
    // UpdateColor works on the drawing state, so the state is saved and put back; the background
    // must not change the colour of later entities.
    const int r = FState.Red, g = FState.Green, b = FState.Blue, a = FState.Alpha;
    const bool indexFlag = FState.IndexFlag;
    const TColor color = FState.Color;
    FState.UpdateColor(ReadASCIIColor());
    // Black comes back from UpdateColor as the by-layer colour and is turned into 0 again.
    FBackgroundColor = FState.Color == clByLayerCode ? 0 : FState.Color;
    FState.Red = r;
    FState.Green = g;
    FState.Blue = b;
    FState.Alpha = a;
    FState.IndexFlag = indexFlag;
    FState.Color = color;
  } else if (name == u"Circle") {
    ReadASCIIPoint();
    const TFPoint centre = FPoint;
    AddCircle(centre, ReadASCIIIntAfterBlanks());
  } else if (name == u"Color") {
    FState.UpdateColor(ReadASCIIColor());
  } else if (name == u"ColorMap") {
    const int64_t count = std::clamp<int64_t>(ReadASCIIIntAfterBlanks(), 0, std::min<int64_t>(Left(), 65536));
    std::vector<std::array<uint8_t, 4>> map;
    for (int64_t i = 0; i < count && !AtEnd(); ++i) {
      // A map entry needs all four components, so a lone index is an error here.
      if (ReadASCIIColor()) Error(W2DExtAscii);
      map.push_back({static_cast<uint8_t>(FState.Red), static_cast<uint8_t>(FState.Green),
                     static_cast<uint8_t>(FState.Blue), static_cast<uint8_t>(FState.Alpha)});
    }
    SetColorMap(std::move(map));
  } else if (name == u"FillPattern") {
    ReadName();
  } else if (name == u"LineWeight") {
    FState.LineWeight = static_cast<int>(std::lround(ReadASCIIIntAfterBlanks() * 0.0004));
  }
  // "Viewport" clears the block reference that receives entities; W2D streams never set one.
  while (!AtEnd()) {
    const uint8_t b = ReadByte();
    if (b == ')') break;
    if (b == '(') {
      // Steps back onto the "(", which the nested call skips itself.
      --FCnt;
      ParseExtendedASCII(ADepth + 1);
    }
  }
}

void Tw2dParser::ParseExtendedBinary()
{
  ++FCnt;
  int64_t size = ReadInt32();
  const uint16_t opcode = ReadWord();
  if (opcode == 0x0001) {
    int count = ReadByte();
    // A byte cannot hold 256, so 0 stands for a full map.
    if (count == 0) count = 256;
    if (count * 4 > Left()) Error(W2DExtBinary);
    std::vector<std::array<uint8_t, 4>> map(static_cast<size_t>(count));
    for (auto& entry : map) {
      // The bytes are stored blue first, while the map holds red first. The declarators are
      // evaluated from left to right, so this order is the stream's order.
      const uint8_t blue = ReadByte(), green = ReadByte(), red = ReadByte(), alpha = ReadByte();
      entry = {red, green, blue, alpha};
    }
    if (ReadByte() != '}') Error(W2DExtBinary);
    SetColorMap(std::move(map));
    return;
  }
  if ((opcode >= 0x0002 && opcode <= 0x0009) || opcode == 0x000C) {
    FCnt += 4;
    ReadPoint32();
    ReadPoint32();
    // Takes off the 4 bytes skipped and the two 8-byte points. The points also move the running
    // position.
    size -= 20;
  }
  // The size counts from the opcode to the closing "}", so 2 + 1 bytes come off. For opcode 0x0002
  // and size 63, 43 remain after the points and 40 bytes are skipped, which puts the cursor on the
  // "}".
  const int64_t skip = size - 3;
  if (skip < 0 || skip >= Left()) Error(W2DExtBinary);
  FCnt += skip;
  if (PeekByte() != '}') Error(W2DExtBinary);
}
