// Class records, typed values (TkvData), handle text and Base64.
#include <array>
#include <cstring>
#include <limits>

#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvXMLParser.h"

// ---------------------------------------------------------------------------------------------------------------
// Class records.

bool TkvClassRecord::InheritsFrom(TClass AClass) const
{
  // The walk starts at the class itself, so a class inherits from itself. A null AClass matches
  // nothing and gives false, because the loop ends before it would compare null. The Parent chain
  // has to end in null.
  for (TClass c = this; c; c = c->Parent)
    if (c == AClass) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Typed values.

namespace {

// Decides which kind may replace which. An undefined value or a string may become anything, and
// anything may become a string. Apart from that only single and double are interchangeable: single
// to double passes, while integer to int64 is refused although the number would fit.
bool KindChangeAllowed(TkvDataType AFrom, TkvDataType ATo)
{
  if (AFrom == ATo || ATo == dtString || AFrom == dtUndefined || AFrom == dtString) return true;
  const auto isFloat = [](TkvDataType k) { return k == dtSingle || k == dtDouble; };
  return isFloat(AFrom) && isFloat(ATo);
}

using TItems = std::vector<UnicodeString>;

TItems ItemsOf(std::u16string_view AText, char16_t ASeparator = u',')
{
  TItems items;
  SplitToList(items, AText, ASeparator);
  return items;
}

// A missing item and one that is not a number both count as 0, so "7" read as a point gives 7,0.
int32_t IntItem(const TItems& AItems, size_t AIndex) { return AIndex < AItems.size() ? StrToIntDef(AItems[AIndex], 0) : 0; }

double FloatItem(const TItems& AItems, size_t AIndex)
{
  return AIndex < AItems.size() ? FloatOfXMLText(AItems[AIndex]) : 0.0;
}

// The numbers joined with commas, each in the XML number form.
template <class T>
void AppendJoined(UnicodeString& AOut, std::initializer_list<T> AValues)
{
  // Text is added after whatever AOut already holds. The flag puts a comma before each value
  // except the first, so 3 and 4 give "3,4" with no trailing comma for ItemsOf to split on.
  bool first = true;
  for (T v : AValues) {
    if (!first) AOut += u',';
    if constexpr (std::is_floating_point_v<T>) AOut += FloatToStr(v);
    else AOut += IntToStr(v);
    first = false;
  }
}

}  // namespace

// The alternatives of the stored value stand in the order of TkvDataType.
static_assert(std::is_same_v<std::variant_alternative_t<dtUndefined, TkvData::TValue>, std::monostate>);
// ValueAsStr switches on the kind and then fetches the alternative by its C++ type. If the two
// orders drifted apart, std::get would throw for a value that is perfectly good.
static_assert(std::is_same_v<std::variant_alternative_t<dtInteger, TkvData::TValue>, int32_t>);
static_assert(std::is_same_v<std::variant_alternative_t<dtColor, TkvData::TValue>, TColor>);
static_assert(std::is_same_v<std::variant_alternative_t<dtHandle, TkvData::TValue>, uint64_t>);
static_assert(std::is_same_v<std::variant_alternative_t<dtPointer, TkvData::TValue>, void*>);
static_assert(std::is_same_v<std::variant_alternative_t<dtString, TkvData::TValue>, UnicodeString>);
static_assert(std::is_same_v<std::variant_alternative_t<dtColorCAD, TkvData::TValue>, TkvColorCAD>);
// dtColorCAD has to stay the last kind. An alternative added to the variant without a matching
// change here stops the build.
static_assert(std::variant_size_v<TkvData::TValue> == dtColorCAD + 1);

// The variant releases a held string or record. A held pointer is just an address, and what it
// points to is not freed.
TkvData::~TkvData() = default;

// Never returns, which is why the getters can end with this call and no return value.
void TkvData::RaiseIncorrectType() { throw EConvertError(UnicodeString(IncorrectTypeValueMessage)); }

// Common path of the typed setters. AKind must name the alternative whose type is T, since the
// check uses the kind and the storage uses the type. An integer value rejects SetValueAsInt64 with
// EConvertError, but accepts SetValueAsStr, and from then on any kind may be set.
template <class T>
void TkvData::Store(TkvDataType AKind, const T& AValue)
{
  // The check comes before the change, so a refused setter leaves the old value as it was.
  if (!KindChangeAllowed(DataType(), AKind)) RaiseIncorrectType();
  FValue.template emplace<T>(AValue);
}

// Takes over kind and value together and bypasses KindChangeAllowed, so an integer may become a
// rectangle here although the setters would refuse it.
void TkvData::Assign(const TkvData& AData)
{
  if (&AData != this) FValue = AData.FValue;
}

// Compares the text forms and not the stored kinds: integer 5 and string "5" are equal, and an
// undefined value equals an empty string.
int TkvData::Compare(const TkvData& AData, bool ACaseSensitivity) const
{
  return CompareTextCase(ValueAsStr(), AData.ValueAsStr(), ACaseSensitivity);
}

// Not const, because a string that reads as a boolean is replaced by the parsed value. Only the
// words true and false are accepted; "1" throws and stays a string.
bool TkvData::ValueAsBool()
{
  if (const auto* v = std::get_if<bool>(&FValue)) return *v;
  if (const auto* s = HeldString()) {
    bool r;
    if (SameText(*s, u"true")) r = true;
    else if (SameText(*s, u"false")) r = false;
    else RaiseIncorrectType();
    // The assignment destroys the string that s points to, so s must not be used after it.
    FValue = r;
    return r;
  }
  RaiseIncorrectType();
}
void TkvData::SetValueAsBool(bool AValue) { Store(dtBool, AValue); }

// Integers of a string are kept only when the text has no measurement suffix ("5px" stays a string).
#define KV_INTEGER_GETTER(Name, Type)                                    \
  Type TkvData::Name()                                                   \
  {                                                                      \
    if (const auto* v = std::get_if<Type>(&FValue)) return *v;           \
    if (const auto* s = HeldString()) {                                  \
      const auto r = static_cast<Type>(StrToIntDef(*s, 0));              \
      if (UnitsOfText(*s) == umUndefined) FValue.emplace<Type>(r);       \
      return r;                                                          \
    }                                                                    \
    RaiseIncorrectType();                                                \
  }
// Each getter returns its own kind directly, parses a string, and throws for every other kind, so
// a held byte is not readable as an integer. Unreadable text gives 0. The cast keeps the low bits
// only: "300" read as a byte gives 44.
KV_INTEGER_GETTER(ValueAsByte, uint8_t)
KV_INTEGER_GETTER(ValueAsWord, uint16_t)
KV_INTEGER_GETTER(ValueAsInt, int32_t)
#undef KV_INTEGER_GETTER
void TkvData::SetValueAsByte(uint8_t AValue) { Store(dtByte, AValue); }
void TkvData::SetValueAsWord(uint16_t AValue) { Store(dtWord, AValue); }
void TkvData::SetValueAsInt(int32_t AValue) { Store(dtInteger, AValue); }

// Kinds whose parsed value always replaces the string.
#define KV_PARSED_GETTER(Name, Type, Parse)                          \
  Type TkvData::Name()                                               \
  {                                                                  \
    if (const auto* v = std::get_if<Type>(&FValue)) return *v;       \
    if (const auto* s = HeldString()) {                              \
      Type r = Parse(*s);                                            \
      FValue.emplace<Type>(r);                                       \
      return r;                                                      \
    }                                                                \
    RaiseIncorrectType();                                            \
  }

namespace {
int64_t Int64OfText(const UnicodeString& S) { return StrToInt64Def(S, 0); }
TColor ColorOfText(const UnicodeString& S) { return TextToColorValue(S, u'#'); }
// Shares the handle parser, which accepts the "$" and hexadecimal digits that ValueAsStr writes
// for a pointer.
void* PointerOfText(const UnicodeString& S) { return reinterpret_cast<void*>(static_cast<uintptr_t>(HandleOfXMLText(S))); }
TPoint PointOfText(const UnicodeString& S)
{
  // Coordinates absent from the text become 0 and surplus items are ignored.
  const auto items = ItemsOf(S);
  return {IntItem(items, 0), IntItem(items, 1)};
}
TFPoint FPointOfText(const UnicodeString& S)
{
  // Z is 0 when the text has two numbers, which matches ValueAsStr leaving out a zero Z: "1,2"
  // becomes 1,2,0 and is written as "1,2" again.
  const auto items = ItemsOf(S);
  return {FloatItem(items, 0), FloatItem(items, 1), FloatItem(items, 2)};
}
TF2DPoint F2DPointOfText(const UnicodeString& S)
{
  // A third number in the text is parsed and then dropped.
  const TFPoint p = FPointOfText(S);
  return {p.X, p.Y};
}
TRect RectOfText(const UnicodeString& S)
{
  const auto items = ItemsOf(S);
  return {IntItem(items, 0), IntItem(items, 1), IntItem(items, 2), IntItem(items, 3)};
}
TF2DRect F2DRectOfText(const UnicodeString& S)
{
  const auto items = ItemsOf(S);
  return {FloatItem(items, 0), FloatItem(items, 1), FloatItem(items, 2), FloatItem(items, 3)};
}
TFRect FRectOfText(const UnicodeString& S)
{
  // The order of the six numbers has to agree with the one ValueAsStr writes: Left, Top, Z1,
  // Right, Bottom, Z2. Changing one side alone would swap depths and edges on a round trip.
  const auto items = ItemsOf(S);
  return {FloatItem(items, 0), FloatItem(items, 1), FloatItem(items, 2),
          FloatItem(items, 3), FloatItem(items, 4), FloatItem(items, 5)};
}
TkvVersion VersionOfText(const UnicodeString& S)
{
  // Only the first two parts count: "2" gives 2.0 and "2.5.1" gives 2.5.
  const auto items = ItemsOf(S, u'.');
  return {IntItem(items, 0), IntItem(items, 1)};
}
TkvColorCAD ColorCADOfText(const UnicodeString& S) { return TextToColorCAD(S); }
}  // namespace

// In these getters the parser finishes before the string is replaced, so when it throws, as
// HandleOfXMLText does on a bad digit, the text survives. After a successful read the original
// spelling is gone: "007" read as int64 is written back as "7".
KV_PARSED_GETTER(ValueAsInt64, int64_t, Int64OfText)
KV_PARSED_GETTER(ValueAsColor, TColor, ColorOfText)
KV_PARSED_GETTER(ValueAsHandle, uint64_t, HandleOfXMLText)
KV_PARSED_GETTER(ValueAsPointer, void*, PointerOfText)
KV_PARSED_GETTER(ValueAsPoint, TPoint, PointOfText)
KV_PARSED_GETTER(ValueAsF2DPoint, TF2DPoint, F2DPointOfText)
KV_PARSED_GETTER(ValueAsFPoint, TFPoint, FPointOfText)
KV_PARSED_GETTER(ValueAsRect, TRect, RectOfText)
KV_PARSED_GETTER(ValueAsF2DRect, TF2DRect, F2DRectOfText)
KV_PARSED_GETTER(ValueAsFRect, TFRect, FRectOfText)
KV_PARSED_GETTER(ValueAsVersion, TkvVersion, VersionOfText)
KV_PARSED_GETTER(ValueAsColorCAD, TkvColorCAD, ColorCADOfText)
#undef KV_PARSED_GETTER

void TkvData::SetValueAsInt64(int64_t AValue) { Store(dtInt64, AValue); }
void TkvData::SetValueAsColor(TColor AValue) { Store(dtColor, AValue); }
void TkvData::SetValueAsHandle(uint64_t AValue) { Store(dtHandle, AValue); }
// Only the address is stored; the caller keeps ownership of the object.
void TkvData::SetValueAsPointer(void* AValue) { Store(dtPointer, AValue); }
void TkvData::SetValueAsPoint(const TPoint& AValue) { Store(dtPoint, AValue); }
void TkvData::SetValueAsF2DPoint(const TF2DPoint& AValue) { Store(dtTF2DPoint, AValue); }
void TkvData::SetValueAsFPoint(const TFPoint& AValue) { Store(dtTFPoint, AValue); }
void TkvData::SetValueAsRect(const TRect& AValue) { Store(dtRect, AValue); }
void TkvData::SetValueAsF2DRect(const TF2DRect& AValue) { Store(dtTF2DRect, AValue); }
void TkvData::SetValueAsFRect(const TFRect& AValue) { Store(dtTFRect, AValue); }
void TkvData::SetValueAsVersion(const TkvVersion& AValue) { Store(dtVersion, AValue); }
void TkvData::SetValueAsColorCAD(const TkvColorCAD& AValue) { Store(dtColorCAD, AValue); }

float TkvData::ValueAsSingle()
{
  if (const auto* v = std::get_if<float>(&FValue)) return *v;
  // A held double is narrowed for the caller only. The stored value stays a double and keeps its
  // precision.
  if (const auto* d = std::get_if<double>(&FValue)) return static_cast<float>(*d);
  if (const auto* s = HeldString()) {
    const auto r = static_cast<float>(FloatOfXMLText(*s));
    // Text with a unit stays a string, so Measurements can still report the unit after the number
    // has been read.
    if (UnitsOfText(*s) == umUndefined) FValue.emplace<float>(r);
    return r;
  }
  RaiseIncorrectType();
}
// Accepted over a held double as well, and then turns the stored kind into single.
void TkvData::SetValueAsSingle(float AValue) { Store(dtSingle, AValue); }

double TkvData::ValueAsDouble()
{
  if (const auto* v = std::get_if<double>(&FValue)) return *v;
  if (const auto* s = HeldString()) {
    const double r = FloatOfXMLText(*s);
    if (UnitsOfText(*s) == umUndefined) FValue.emplace<double>(r);
    return r;
  }
  RaiseIncorrectType();
}
void TkvData::SetValueAsDouble(double AValue) { Store(dtDouble, AValue); }

// Writes each kind in a form that its own getter can parse back, and leaves the stored value
// untouched. Compare, AppendStr and ValueAsText build on it, so a change of format here reaches
// all of them.
UnicodeString TkvData::ValueAsStr() const
{
  UnicodeString out;
  switch (DataType()) {
    case dtUndefined: break;
    case dtBool: out = std::get<bool>(FValue) ? u"true" : u"false"; break;
    case dtByte: out = IntToStr(std::get<uint8_t>(FValue)); break;
    case dtWord: out = IntToStr(std::get<uint16_t>(FValue)); break;
    case dtInteger: out = IntToStr(std::get<int32_t>(FValue)); break;
    case dtInt64: out = IntToStr(std::get<int64_t>(FValue)); break;
    // The "#" prefix is the same one that ColorOfText hands to its parser.
    case dtColor: out = ColorToHexText(std::get<TColor>(FValue), u"#"); break;
    case dtHandle: out = u"$" + IntToHex(std::get<uint64_t>(FValue), 0); break;
    case dtSingle: out = FloatToStr(static_cast<double>(std::get<float>(FValue))); break;
    case dtDouble: out = FloatToStr(std::get<double>(FValue)); break;
    case dtPointer:
      // Two digits per byte of a pointer, so 16 digits in a 64-bit build. Handles above are
      // written with a minimum width of 0 instead.
      out = u"$" + IntToHex(reinterpret_cast<uintptr_t>(std::get<void*>(FValue)), 2 * int(sizeof(void*)));
      break;
    case dtString: out = std::get<UnicodeString>(FValue); break;
    case dtPoint: {
      const TPoint& p = std::get<TPoint>(FValue);
      AppendJoined(out, {p.X, p.Y});
      break;
    }
    case dtTF2DPoint: {
      const TF2DPoint& p = std::get<TF2DPoint>(FValue);
      AppendJoined(out, {p.X, p.Y});
      break;
    }
    case dtTFPoint: {
      const TFPoint& p = std::get<TFPoint>(FValue);
      if (p.Z != 0) AppendJoined(out, {p.X, p.Y, p.Z});
      else AppendJoined(out, {p.X, p.Y});
      break;
    }
    case dtRect: {
      const TRect& r = std::get<TRect>(FValue);
      AppendJoined(out, {r.Left, r.Top, r.Right, r.Bottom});
      break;
    }
    case dtTF2DRect: {
      const TF2DRect& r = std::get<TF2DRect>(FValue);
      AppendJoined(out, {r.Left, r.Top, r.Right, r.Bottom});
      break;
    }
    case dtTFRect: {
      const TFRect& r = std::get<TFRect>(FValue);
      // Each corner is written with its own depth, not in the order Left, Top, Right, Bottom used
      // for flat rectangles.
      AppendJoined(out, {r.Left, r.Top, r.Z1, r.Right, r.Bottom, r.Z2});
      break;
    }
    case dtVersion: {
      const TkvVersion& v = std::get<TkvVersion>(FValue);
      out = IntToStr(v.Major) + u"." + IntToStr(v.Minor);
      break;
    }
    case dtColorCAD: out = ColorCADToText(std::get<TkvColorCAD>(FValue)); break;
    default: break;
  }
  return out;
}

void TkvData::SetValueAsStr(const UnicodeString& AValue) { Store(dtString, AValue); }

// Always ends with a string, whatever the kind was: integer 12 with "px" appended becomes the
// string "12px", and an undefined value becomes just the added text.
void TkvData::AppendStr(std::u16string_view AValue)
{
  if (auto* s = std::get_if<UnicodeString>(&FValue)) s->append(AValue);
  else FValue.emplace<UnicodeString>(ValueAsStr() + UnicodeString(AValue));
}

UnicodeString TkvData::ValueAsText() const { return EncodeXMLText(ValueAsStr()); }

// Decodes the escaped text first and stores a plain string, a change KindChangeAllowed permits
// from every kind. ValueAsText encodes again on the way out.
void TkvData::SetValueAsText(std::u16string_view AValue) { SetValueAsStr(DecodeXMLText(AValue)); }

// Only a string can carry a unit, so every other kind reports umUndefined.
TkvUnitsOfMeasurements TkvData::Measurements() const
{
  const UnicodeString* s = HeldString();
  return s ? UnitsOfText(*s) : umUndefined;
}

// ---------------------------------------------------------------------------------------------------------------
// Handle text.

uint64_t HandleOfXMLText(std::u16string_view AText)
{
  // Text shorter than two characters gives 0 without an error, even when the one character is a
  // digit.
  if (AText.size() < 2) return 0;
  UnicodeString text(AText);
  // The three accepted spellings are brought to one form, so "#1F", "1F" and "$1F" all give 31.
  // The error message shows this form, not the caller's text.
  if (text.front() == u'#') text.front() = u'$';
  if (text.front() != u'$') text.insert(text.begin(), u'$');
  const auto fail = [&]() -> uint64_t {
    throw EConvertError(u"'" + text + u"' is not a valid integer value");
  };
  size_t i = 1;
  if (i == text.size()) fail();
  while (i + 1 < text.size() && text[i] == u'0') ++i;  // leading zeros are not significant
  // Sixteen hexadecimal digits fill the 64 bits. Leading zeros were skipped before this count, so
  // a long zero-padded handle still passes.
  if (text.size() - i > 16) fail();
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int d = HexDigitValue(text[i]);
    if (d < 0) return fail();
    // Each digit moves the earlier ones up by four bits: for "1F" the value is 1, then 16 + 15 =
    // 31.
    value = (value << 4) | static_cast<unsigned>(d);
  }
  return value;
}

// ---------------------------------------------------------------------------------------------------------------
// Base64.

namespace {

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A multiple of 3 turns each full chunk into whole groups of four characters, 510 bytes into 680,
// so padding can occur only in the last chunk.
constexpr int Base64ChunkSize = 510;   // bytes read at a time, a multiple of 3
constexpr int Base64LineLength = 76;   // characters per line
constexpr size_t Base64OutBlock = 3072;

// The result -1 covers "=", line breaks and all other characters outside the alphabet; Decode
// skips them.
int Base64Value(char16_t C)
{
  if (C >= u'A' && C <= u'Z') return C - u'A';
  if (C >= u'a' && C <= u'z') return C - u'a' + 26;
  if (C >= u'0' && C <= u'9') return C - u'0' + 52;
  if (C == u'+') return 62;
  if (C == u'/') return 63;
  return -1;
}

// Collects decoded bytes and writes them in blocks.
class TBase64Sink {
public:
  explicit TBase64Sink(plat::TStream* S) : FStream(S) { FBlock.reserve(Base64OutBlock); }
  void Put(uint8_t B)
  {
    // Without a stream the bytes are dropped, so decoding to null runs through and writes nothing.
    if (!FStream) return;
    FBlock.push_back(B);
    if (FBlock.size() == Base64OutBlock) Flush();
  }
  // There is no destructor that writes the rest, so the user of the sink has to call this after
  // the last Put, or up to 3071 bytes would be lost.
  void Flush()
  {
    if (FStream && !FBlock.empty()) FStream->WriteBuffer(FBlock.data(), static_cast<int64_t>(FBlock.size()));
    FBlock.clear();
  }

private:
  // Borrowed, may be null, and must outlive the sink.
  plat::TStream* FStream;
  std::vector<uint8_t> FBlock;
};

}  // namespace

void TkvBase64::EnCode(plat::TStream& AInStream, plat::TStream& AOutStream)
{
  uint8_t chunk[Base64ChunkSize];
  std::string out;
  // Counts across chunks, because a chunk seldom ends at a line end: 680 characters are 8 lines of
  // 76 and 72 more, so the next chunk continues at column 72.
  int column = 0;
  const auto emit = [&](char c) {
    out.push_back(c);
    // The break follows a full line at once, so output whose last line has exactly 76 characters
    // ends with a break, and a shorter last line does not.
    if (++column == Base64LineLength) {
      out += "\r\n";
      column = 0;
    }
  };
  for (;;) {
    int64_t got = 0;
    // A stream may return fewer bytes than asked for. Reading on until the chunk is full keeps a
    // short read from being taken for the end and padded in the middle of the output.
    while (got < Base64ChunkSize) {
      const int64_t n = AInStream.Read(chunk + got, Base64ChunkSize - got);
      if (n <= 0) break;
      got += n;
    }
    if (got == 0) break;
    out.clear();
    int64_t i = 0;
    for (; i + 3 <= got; i += 3) {
      // Three bytes form 24 bits, cut into four groups of six. The bytes 4D 61 6E give 19, 22, 5
      // and 46, written as "TWFu".
      const uint32_t v = (uint32_t(chunk[i]) << 16) | (uint32_t(chunk[i + 1]) << 8) | chunk[i + 2];
      emit(Base64Alphabet[(v >> 18) & 63]);
      emit(Base64Alphabet[(v >> 12) & 63]);
      emit(Base64Alphabet[(v >> 6) & 63]);
      emit(Base64Alphabet[v & 63]);
    }
    // One or two bytes are left at the end of the input. The absent ones count as zero bits and
    // "=" fills the group: 4D gives "TQ==", 4D 61 gives "TWE=".
    if (i < got) {
      const bool two = got - i == 2;
      const uint32_t v = (uint32_t(chunk[i]) << 16) | (two ? uint32_t(chunk[i + 1]) << 8 : 0u);
      emit(Base64Alphabet[(v >> 18) & 63]);
      emit(Base64Alphabet[(v >> 12) & 63]);
      emit(two ? Base64Alphabet[(v >> 6) & 63] : '=');
      emit('=');
    }
    AOutStream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
    // A short chunk means the input has ended. Input that is an exact multiple of 510 bytes takes
    // one more round and leaves at the empty read above.
    if (got < Base64ChunkSize) break;
  }
}

// Reads from the list when it is given and has lines, and then ignores AStr; otherwise AStr is
// decoded.
void TkvBase64::Decode(std::u16string_view AStr, const plat::TStringList* AStrs, plat::TStream* S)
{
  TBase64Sink sink(S);
  // The unfinished group and its count live outside feed, so a group of four characters may be
  // split over two lines of the list.
  uint32_t group = 0;
  int n = 0;
  const auto feed = [&](std::u16string_view text) {
    for (char16_t c : text) {
      const int v = Base64Value(c);
      if (v < 0) continue;
      group = (group << 6) | uint32_t(v);
      if (++n == 4) {
        // The casts keep the low eight bits, so "TWFu", collected as 4D616E, leaves as 4D, 61 and
        // 6E.
        sink.Put(uint8_t(group >> 16));
        sink.Put(uint8_t(group >> 8));
        sink.Put(uint8_t(group));
        group = 0;
        n = 0;
      }
    }
  };
  if (AStrs && AStrs->Count() > 0) {
    for (int i = 0; i < AStrs->Count(); ++i) feed(AStrs->Get(i));
  } else {
    feed(AStr);
  }
  // A last group of one or two characters gives one byte, of three two bytes.
  if (n == 1) {
    sink.Put(uint8_t(group << 2));
  } else if (n == 2) {
    // Two characters hold 12 bits, of which the lowest four are padding: "TQ" collects 1232, and
    // 1232 >> 4 is 77, the byte 4D.
    sink.Put(uint8_t(group >> 4));
  } else if (n == 3) {
    // Three characters hold 18 bits, of which the lowest two are padding. "TWE" collects 79236,
    // which gives 77 and then 97.
    sink.Put(uint8_t(group >> 10));
    sink.Put(uint8_t(group >> 2));
  }
  sink.Flush();
}

void Base64DecodeToStream(std::u16string_view AStr, const plat::TStringList* AStrs, plat::TStream* S)
{
  TkvBase64 coder;
  coder.Decode(AStr, AStrs, S);
}
