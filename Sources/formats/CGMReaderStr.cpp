// The clear-text encoding of CGM: the tokenizer, the keyword lists of the enumerations, the integer ranges of the
// precision declarations and the number text of tokens.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "formats/CGMElements.h"
#include "formats/CGMReader.h"

namespace {

// Reads the clear-text form of CGM by cutting each element into tokens and interpreting them on
// demand. ReadTagHeader fills FBuffer with the tokens up to the closing semicolon and looks up the
// first one as the element's keyword. Each later read advances FBufferIndex first and then takes
// Token(), so the index rests on the token last consumed. Numbers go through CgmNumberText, and
// enumerations through ReadKeyword, which returns the position in one of the lists below. The
// order within a list is therefore part of its meaning and must not be changed.
constexpr const char* CodingAnnouncerKeywords[] = {"BASIC7BIT", "BASIC8BIT", "EXTD7BIT", "EXTD8BIT"};
constexpr const char* CharSetTypeKeywords[] = {"STD94", "STD96", "STD94MULTIBYTE", "STD96MULTIBYTE", "COMPLETECODE"};
constexpr const char* ColourModelKeywords[] = {"RGB", "CIELAB", "CIELUV", "CMYK", "RGB-RELATED"};
constexpr const char* ColourSelectionModeKeywords[] = {"INDEXED", "DIRECT"};
constexpr const char* InteriorStyleKeywords[] = {"HOLLOW", "SOLID", "PAT", "HATCH", "EMPTY", "GEOPAT", "INTERP"};
constexpr const char* ElementListKeywords[] = {"DRAWINGPLUS", "DRAWINGSET", "VERSION2", "EXTDPRIM",
                                               "VERSION2GKSM", "VERSION3", "VERSION4"};
constexpr const char* ScalingModeKeywords[] = {"ABSTRACT", "METRIC"};
constexpr const char* FinalFlagKeywords[] = {"NOTFINAL", "FINAL"};
constexpr const char* HorizontalAlignmentKeywords[] = {"NORMHORIZ", "LEFT", "CTR", "RIGHT", "CONTHORIZ"};
constexpr const char* TextPathKeywords[] = {"RIGHT", "LEFT", "UP", "DOWN"};
constexpr const char* VerticalAlignmentKeywords[] = {"NORMVERT", "TOP", "CAP", "HALF", "BASE", "BOTTOM", "CONTVERT"};
constexpr const char* VDCTypeKeywords[] = {"INTEGER", "REAL"};
constexpr const char* WidthSpecModeKeywords[] = {"ABS", "SCALED", "FRACTIONAL", "MM"};
constexpr const char* CloseSpecKeywords[] = {"PIE", "CHORD"};
constexpr const char* DashCapKeywords[] = {"UNSPECIFIED", "BUTT", "MATCH"};
constexpr const char* LineCapKeywords[] = {"UNSPECIFIED", "BUTT", "ROUND", "PROJECTING SQUARE", "TRIANGLE"};
constexpr const char* LineJoinKeywords[] = {"UNSPECIFIED", "MITRE", "ROUND", "BEVEL"};
constexpr const char* TextPrecisionKeywords[] = {"STRING", "CHAR", "STROKE"};
// Six words for four results: ReadVisibility folds INVIS and VIS onto OFF and ON, and the two
// CLOSE words onto 2 and 3.
constexpr const char* VisibilityKeywords[] = {"OFF", "ON", "INVIS", "VIS", "CLOSEINVIS", "CLOSEVIS"};

// The integer ranges of the precision declarations, tried in this order.
struct TIntegerRange {
  // The bounds are kept as text and compared with the tokens character by character, so "0255"
  // does not match "255".
  const char* Minimum;
  const char* Maximum;
  TkvCgmIntPrecision Precision;
  int Bits;
};

constexpr TIntegerRange IntegerRanges[] = {
    {"0", "0", ip0, 0},
    {"-128", "127", ipShortInt, 8},
    {"0", "255", ipByte, 8},
    {"-32768", "32767", ipSmallInt, 16},
    {"0", "65535", ipWord, 16},
    {"16777215", "16777215", ipInt24, 24},
    {"-2147483648", "2147483647", ipInteger, 32},
    {"0", "4294967295", ipCardinal, 32},
};

bool IsBlank(char AChar) { return AChar == '\t' || AChar == '\n' || AChar == '\r' || AChar == ' '; }

bool IsDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

// The token upper-cased equals the keyword.
bool IsKeyword(std::string_view AToken, const char* AKeyword)
{
  const std::string_view keyword(AKeyword);
  // Lengths are compared first, so an abbreviation or a longer word never matches.
  if (AToken.size() != keyword.size()) return false;
  // Only the token is upper-cased, so a keyword in the lists has to be written in capitals.
  for (size_t i = 0; i < keyword.size(); ++i)
    if (UpperCaseChar(static_cast<char16_t>(static_cast<uint8_t>(AToken[i]))) != static_cast<char16_t>(keyword[i]))
      return false;
  return true;
}

// Token() returns a reference, so the empty answer must outlive the call.
const std::string& EmptyToken()
{
  static const std::string empty;
  return empty;
}

}  // namespace

// Cuts from the first digit or minus to the last digit: "+12.5mm" gives "12.5". Dropping the plus
// matters because std::from_chars does not accept one. Without a digit the result is empty. The
// view points into AToken, whose text must stay alive while it is used.
std::string_view CgmNumberText(std::string_view AToken)
{
  size_t first = AToken.size();
  for (size_t i = 0; i < AToken.size(); ++i)
    if (IsDigit(AToken[i]) || AToken[i] == '-') {
      first = i;
      break;
    }
  // The size serves as the mark for "no digit found".
  size_t last = AToken.size();
  for (size_t i = AToken.size(); i-- > 0;)
    if (IsDigit(AToken[i])) {
      last = i;
      break;
    }
  if (last == AToken.size() || first > last) return {};
  // A real written without its leading zero (".5") keeps its point.
  if (first > 0 && AToken[first - 1] == '.' && IsDigit(AToken[first])) --first;
  return AToken.substr(first, last - first + 1);
}

TkvCGMReaderStr::TkvCGMReaderStr() { ResetDefault(); }

std::unique_ptr<TkvCGMReader> TkvCGMReaderStr::NewInstance() const { return std::make_unique<TkvCGMReaderStr>(); }

void TkvCGMReaderStr::RestorePosition()
{
  TkvCGMReader::RestorePosition();
  FBufferIndex = FBufferIndexSave;
}

// The token index is saved beside the stream position, because the position already stands behind
// the whole element while its tokens are being read.
void TkvCGMReaderStr::SavePosition()
{
  TkvCGMReader::SavePosition();
  FBufferIndexSave = FBufferIndex;
}

const std::string& TkvCGMReaderStr::Token() const
{
  // An index outside the buffer yields an empty token, which lets the readers step past the last
  // parameter without checks of their own.
  if (FBufferIndex < 0 || FBufferIndex >= static_cast<int64_t>(FBuffer.size())) return EmptyToken();
  return FBuffer[static_cast<size_t>(FBufferIndex)];
}

// A comma has already split "(10,20)" into "(10" and "20)", which become "10" and "20" here. A
// closing parenthesis stores its piece even when that is empty, so "()" gives one empty token.
void TkvCGMReaderStr::AddToken(const std::string& AToken)
{
  // Parentheses split a token: what stands up to each "(" is dropped, each ")" ends a piece.
  std::string piece;
  for (const char c : AToken) {
    if (c == '(') {
      piece.clear();
    } else if (c == ')') {
      FBuffer.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) FBuffer.push_back(piece);
}

// The outer loop makes one pass per token, the inner one runs per character. The semicolon or the
// end of the stream finishes the element, and old tokens are dropped first, so nothing carries
// over from the element before.
void TkvCGMReaderStr::ReadElementTokens()
{
  FBuffer.clear();
  FBufferIndex = 0;
  FPairsFrom = -1;
  const auto* data = reinterpret_cast<const char*>(Memory());
  const int64_t size = Size();
  int64_t p = std::clamp<int64_t>(Position(), 0, size);
  bool ended = false;
  while (!ended) {
    while (p < size && IsBlank(data[p])) ++p;
    if (p >= size) break;
    std::string token;
    for (;;) {
      if (p >= size) {
        ended = true;
        break;
      }
      const char c = data[p++];
      // A quoted string goes straight into FBuffer and not through AddToken, so its blanks, commas
      // and parentheses survive, and an empty string still counts as a token. Text standing
      // directly before the quote is stored as a token of its own.
      if (c == '\'' || c == '"') {
        if (!token.empty()) AddToken(token);
        token.clear();
        const char* from = data + p;
        const char* quote = static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(size - p)));
        const int64_t end = quote ? quote - data : size;
        FBuffer.emplace_back(from, static_cast<size_t>(end - p));
        p = std::min(end + 1, size);
      } else if (c == '%') {
        // A comment runs from one percent sign to the next and does not end the token around it:
        // "AB%x%CD" becomes "ABCD". Without a second sign it takes the rest of the stream.
        const char* mark = static_cast<const char*>(std::memchr(data + p, '%', static_cast<size_t>(size - p)));
        p = mark ? mark - data + 1 : size;
      } else if (c == '$' || c == '_') {
        // These two characters are ignored inside unquoted text, so "LINE_TYPE" and "LINETYPE" are
        // the same word.
        continue;
      } else if (c == ',' || c == ';' || IsBlank(c)) {
        ended = c == ';';
        break;
      } else {
        token += c;
      }
    }
    // Still runs when the semicolon has set ended, so the last token before it is kept. Separators
    // in a row leave token empty and add nothing.
    if (!token.empty()) AddToken(token);
  }
  // The position now lies behind the semicolon, where the next element begins.
  SetPosition(p);
}

int TkvCGMReaderStr::ReadTagHeader()
{
  ReadElementTokens();
  // Happens at the end of the stream, and also for an element that is nothing but a semicolon.
  if (FBuffer.empty()) return elmUnknown;
  return FindElementByKeyword(FBuffer[0]);
}

// The byte count has no meaning for text: making a value available is just moving to its token,
// which the ...ByPrecision methods then read without moving again.
void TkvCGMReaderStr::ReadToBuffer(int) { ++FBufferIndex; }

// The token is consumed even when no keyword fits, and the result is then -1.
int32_t TkvCGMReaderStr::ReadKeyword(std::span<const char* const> AKeywords)
{
  ++FBufferIndex;
  const std::string& token = Token();
  for (size_t i = 0; i < AKeywords.size(); ++i)
    if (IsKeyword(token, AKeywords[i])) return static_cast<int32_t>(i);
  return -1;
}

// Takes one token of hexadecimal digits for each byte, the first being the most significant: "1F"
// and "A0" give 31 * 256 + 160 = 8096. An invalid token counts as 0 but still takes its place; an
// empty one ends the read with what has been gathered.
uint32_t TkvCGMReaderStr::ReadByteCount(int ASize)
{
  uint32_t result = 0;
  for (int i = 0; i < ASize; ++i) {
    ++FBufferIndex;
    const std::string& token = Token();
    if (token.empty()) break;
    uint32_t value = 0;
    // Eight hexadecimal digits are as many as 32 bits hold.
    bool valid = token.size() <= 8;
    for (size_t k = 0; valid && k < token.size(); ++k) {
      const int digit = HexDigitValue(static_cast<char16_t>(static_cast<uint8_t>(token[k])));
      if (digit < 0) valid = false;
      else value = value << 4 | static_cast<uint32_t>(digit);
    }
    result = result * 256 + (valid ? value : 0);
  }
  return result;
}

// Prepares packed hexadecimal data for byte reads. The first token sets the number of pairs:
// "1FA0" followed by "3B" gives "1F", "A0", "3B" and one empty token.
void TkvCGMReaderStr::BeginReadBits()
{
  const int64_t next = FBufferIndex + 1;
  // Tokens already cut into pairs stay as they are (cutting pieces of two characters changes nothing).
  const bool cut = FPairsFrom >= 0 && next >= FPairsFrom;
  if (!cut && next >= 0 && next < static_cast<int64_t>(FBuffer.size())) {
    const size_t pairs = FBuffer[static_cast<size_t>(next)].size() / 2;
    if (pairs > 0) {
      // Every following token is cut into that many pieces of two characters from its start; a token too short
      // for them gives its pieces and one empty piece (which ends a byte read), not more.
      std::vector<std::string> tokens(FBuffer.begin(), FBuffer.begin() + next);
      for (size_t t = static_cast<size_t>(next); t < FBuffer.size(); ++t) {
        const std::string& token = FBuffer[t];
        // Rounded up, so the last character of a token of odd length becomes a piece of its own.
        const size_t own = (token.size() + 1) / 2;
        for (size_t k = 0; k < std::min(pairs, own); ++k) tokens.push_back(token.substr(2 * k, 2));
        if (own < pairs) tokens.emplace_back();
      }
      // This replaces the strings, so a reference obtained from Token() must not be held across
      // this call.
      FBuffer = std::move(tokens);
      FPairsFrom = next;
    }
  }
  TkvCGMReader::BeginReadBits();
}

int TkvCGMReaderStr::ReadSDR()
{
  ++FBufferIndex;
  return 0;
}

// The precision is ignored because the text carries the whole value. The number must be used up
// entirely and fit 32 bits: "12.5" or 3000000000 gives 0.
int32_t TkvCGMReaderStr::ReadIntByPrecision(TkvCgmIntPrecision)
{
  const std::string_view text = CgmNumberText(Token());
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < INT32_MIN ||
      value > INT32_MAX)
    return 0;
  return static_cast<int32_t>(value);
}

double TkvCGMReaderStr::ReadRealByPrecision(TkvCgmRealPrecision)
{
  const std::string_view text = CgmNumberText(Token());
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

int32_t TkvCGMReaderStr::ReadCodingAnnouncerE() { return ReadKeyword(CodingAnnouncerKeywords); }

int32_t TkvCGMReaderStr::ReadCharSetTypeE() { return ReadKeyword(CharSetTypeKeywords); }

// The shift makes RGB 1 and turns an unknown word, -1, into 0.
int32_t TkvCGMReaderStr::ReadColourModelE() { return ReadKeyword(ColourModelKeywords) + 1; }

int32_t TkvCGMReaderStr::ReadColourSelectionModeE() { return ReadKeyword(ColourSelectionModeKeywords); }

int32_t TkvCGMReaderStr::ReadInteriorStyleE() { return ReadKeyword(InteriorStyleKeywords); }

int32_t TkvCGMReaderStr::ReadElementListEntry()
{
  ++FBufferIndex;
  return ReadKeyword(ElementListKeywords);
}

// Minimum and maximum must match the same row: "-32768" and "32767" give ipSmallInt, while "0" and
// "32767" give ip0. With an empty minimum, the first row having that maximum decides.
TkvCgmIntPrecision TkvCGMReaderStr::ReadIntPrecisionValue()
{
  ++FBufferIndex;
  const std::string minimum = Token();
  ++FBufferIndex;
  const std::string& maximum = Token();
  for (const TIntegerRange& range : IntegerRanges)
    if (maximum == range.Maximum && (minimum.empty() || minimum == range.Minimum)) return range.Precision;
  return ip0;
}

// Only a maximum is read here, and the first row with it gives the bits: "255" gives 8, an
// unlisted value 0.
int32_t TkvCGMReaderStr::ReadColourPrecisionValue()
{
  ++FBufferIndex;
  const std::string& maximum = Token();
  for (const TIntegerRange& range : IntegerRanges)
    if (maximum == range.Maximum) return range.Bits;
  return 0;
}

TkvCgmRealPrecision TkvCGMReaderStr::ReadRealPrecisionValue()
{
  // Three tokens are passed over so that the next read starts behind the declaration.
  FBufferIndex += 3;
  return rp0;
}

int32_t TkvCGMReaderStr::ReadScalingModeE() { return ReadKeyword(ScalingModeKeywords); }

int32_t TkvCGMReaderStr::ReadFinalFlagE() { return ReadKeyword(FinalFlagKeywords); }

int32_t TkvCGMReaderStr::ReadTextHorizontalAlignmentE() { return ReadKeyword(HorizontalAlignmentKeywords); }

int32_t TkvCGMReaderStr::ReadTextPathE() { return ReadKeyword(TextPathKeywords); }

int32_t TkvCGMReaderStr::ReadTextVerticalAlignmentE() { return ReadKeyword(VerticalAlignmentKeywords); }

int32_t TkvCGMReaderStr::ReadVDCTypeE() { return ReadKeyword(VDCTypeKeywords); }

int32_t TkvCGMReaderStr::ReadWidthSpecModeE() { return ReadKeyword(WidthSpecModeKeywords); }

int32_t TkvCGMReaderStr::ReadCloseSpec() { return ReadKeyword(CloseSpecKeywords); }

int32_t TkvCGMReaderStr::ReadDashCap() { return ReadKeyword(DashCapKeywords); }

// As with the colour model, 0 is left for an unknown word and UNSPECIFIED becomes 1.
int32_t TkvCGMReaderStr::ReadLineCap() { return ReadKeyword(LineCapKeywords) + 1; }

int32_t TkvCGMReaderStr::ReadLineJoin() { return ReadKeyword(LineJoinKeywords) + 1; }

TFPoint TkvCGMReaderStr::ReadDirection()
{
  const int32_t path = ReadI();
  const int32_t progression = ReadI();
  TFPoint direction;
  // Right angles become quarter turns, so 180 gives 2; another angle counts as 0.
  direction.X = path == 0 || path == 90 || path == 180 || path == 270 ? path / 90 : 0;
  direction.Y = progression == 270 ? 1 : 0;
  return direction;
}

UnicodeString TkvCGMReaderStr::ReadSF()
{
  ++FBufferIndex;
  return DecodeString(Token());
}

void TkvCGMReaderStr::ReadSF_Precision() { ReadKeyword(TextPrecisionKeywords); }

int32_t TkvCGMReaderStr::ReadVisibility()
{
  const int32_t position = ReadKeyword(VisibilityKeywords);
  if (position < 0) return -1;
  // OFF and ON stay 0 and 1, and the four words after them move down by two: VIS from 3 to 1,
  // CLOSEVIS from 5 to 3.
  return position < 2 ? position : position - 2;
}
