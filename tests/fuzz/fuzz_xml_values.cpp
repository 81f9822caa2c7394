// Typed values of the XML form and the text conventions around them: a string read as every kind of TkvData (a
// value that reads must write as text that reads back as the same value), Base64 both ways, entities both ways,
// numbers, colours, handles, measurement suffixes, attribute ids, list splitting and node references.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "foundation/kvXMLParser.h"
#include "platform/Streams.h"

namespace {

bool operator==(const TkvVersion& A, const TkvVersion& B) { return A.Major == B.Major && A.Minor == B.Minor; }
bool operator==(const TkvColorCAD& A, const TkvColorCAD& B)
{
  return A.Active == B.Active && A.Color == B.Color && A.AlbumString == B.AlbumString;
}

// The value AText gives through the getter, or false when the getter refuses the text.
template <class T, class Getter>
bool ReadAs(const UnicodeString& AText, Getter AGetter, T& AValue)
{
  TkvData data;
  data.SetValueAsStr(AText);
  try {
    AValue = (data.*AGetter)();
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

// A kind whose text form is exact: the value read, written as text and read again, is the same value.
template <class T, class Getter>
void CheckExactKind(const UnicodeString& AText, Getter AGetter, const char* AWhat)
{
  T value{};
  if (!ReadAs(AText, AGetter, value)) return;
  TkvData typed;
  typed.SetValueAsStr(AText);
  (typed.*AGetter)();
  const UnicodeString written = typed.ValueAsStr();
  T again{};
  qfuzz::Check(ReadAs(written, AGetter, again), AWhat);
  qfuzz::Check(again == value, AWhat);
}

bool SameNumber(double A, double B)
{
  if (!std::isfinite(A) || !std::isfinite(B)) return true;  // exercised, not compared
  return std::fabs(A - B) <= 1e-14 * std::max(std::fabs(A), std::fabs(B)) || std::fabs(A - B) < 1e-300;
}

void CheckValues(const UnicodeString& AText)
{
  CheckExactKind<bool>(AText, &TkvData::ValueAsBool, "a Boolean does not read back");
  CheckExactKind<uint8_t>(AText, &TkvData::ValueAsByte, "a byte does not read back");
  CheckExactKind<uint16_t>(AText, &TkvData::ValueAsWord, "a word does not read back");
  CheckExactKind<int32_t>(AText, &TkvData::ValueAsInt, "an integer does not read back");
  CheckExactKind<int64_t>(AText, &TkvData::ValueAsInt64, "a 64-bit integer does not read back");
  CheckExactKind<uint64_t>(AText, &TkvData::ValueAsHandle, "a handle does not read back");
  CheckExactKind<TColor>(AText, &TkvData::ValueAsColor, "a colour does not read back");
  CheckExactKind<TPoint>(AText, &TkvData::ValueAsPoint, "an integer point does not read back");
  CheckExactKind<TRect>(AText, &TkvData::ValueAsRect, "an integer rectangle does not read back");
  CheckExactKind<TkvVersion>(AText, &TkvData::ValueAsVersion, "a version does not read back");
  CheckExactKind<TkvColorCAD>(AText, &TkvData::ValueAsColorCAD, "a drawing colour does not read back");

  // Numbers are written with 15 significant digits: they read back that close.
  double number = 0;
  if (ReadAs(AText, &TkvData::ValueAsDouble, number)) {
    TkvData d;
    d.SetValueAsDouble(number);
    double again = 0;
    qfuzz::Check(ReadAs(d.ValueAsStr(), &TkvData::ValueAsDouble, again) && SameNumber(number, again),
                 "a number does not read back");
  }
  TFPoint point{};
  if (ReadAs(AText, &TkvData::ValueAsFPoint, point)) {
    TkvData d;
    d.SetValueAsFPoint(point);
    TFPoint again{};
    qfuzz::Check(ReadAs(d.ValueAsStr(), &TkvData::ValueAsFPoint, again) && SameNumber(point.X, again.X) &&
                     SameNumber(point.Y, again.Y) && SameNumber(point.Z, again.Z),
                 "a point does not read back");
  }
  float single = 0;
  ReadAs(AText, &TkvData::ValueAsSingle, single);
  TFRect rect{};
  ReadAs(AText, &TkvData::ValueAsFRect, rect);
  TF2DRect rect2{};
  ReadAs(AText, &TkvData::ValueAsF2DRect, rect2);
  TF2DPoint point2{};
  ReadAs(AText, &TkvData::ValueAsF2DPoint, point2);
  void* pointer = nullptr;
  ReadAs(AText, &TkvData::ValueAsPointer, pointer);

  TkvData appended;
  appended.SetValueAsInt(7);
  appended.AppendStr(AText);
  qfuzz::Check(appended.ValueAsStr() == u"7" + AText, "appending to a value loses text");
  TkvData text;
  text.SetValueAsText(AText);
  qfuzz::Check(text.ValueAsStr() == DecodeXMLText(AText), "a value set as XML text is not its decoded text");
}

void CheckBase64(const std::string& ABytes, const UnicodeString& AText)
{
  TkvBase64 base64;
  // Bytes encoded decode to the same bytes.
  plat::TMemoryStream raw(std::vector<uint8_t>(ABytes.begin(), ABytes.end()));
  plat::TMemoryStream encoded;
  base64.EnCode(raw, encoded);
  const std::string text(reinterpret_cast<const char*>(encoded.Memory()), size_t(encoded.Size()));
  plat::TMemoryStream decoded;
  base64.Decode(Utf8ToUnicode(text), nullptr, &decoded);
  qfuzz::Check(std::string(reinterpret_cast<const char*>(decoded.Memory()), size_t(decoded.Size())) == ABytes,
               "Base64 does not give back the bytes it encoded");

  // Any text decodes (what is outside the alphabet is skipped), also as lines of a list.
  plat::TMemoryStream sink;
  base64.Decode(AText, nullptr, &sink);
  plat::TStringList lines;
  for (size_t start = 0; start <= AText.size();) {
    const size_t end = std::min(AText.find(u'\n', start), AText.size());
    lines.Add(AText.substr(start, end - start));
    start = end + 1;
  }
  base64.Decode(u"", &lines, &sink);
  base64.Decode(AText, nullptr, nullptr);
}

void CheckTextConventions(const UnicodeString& AText)
{
  qfuzz::Check(DecodeXMLText(EncodeXMLText(AText)) == AText, "entities do not decode to what they encoded");
  UnicodeString replaced = AText;
  ReplaceXMLEntities(true, replaced);
  ReplaceXMLEntities(false, replaced);
  qfuzz::Check(ScanNumberChars(AText) <= AText.size(), "a number ends beyond its text");
  const double number = FloatOfXMLText(AText);
  (void)number;
  try {
    ColorOfXMLText(AText);
  } catch (const EConvertError&) {
  }
  try {
    HandleOfXMLText(AText);
  } catch (const EConvertError&) {
  }
  UnitsOfText(AText);
  const TkvTagID tag = TagIDOfName(AText);
  qfuzz::Check(tag == idUndefined || TagIDOfName(TagName(tag)) == tag, "an attribute id does not name itself");
  LocalNameOf(AText);
  int codePage = 0;
  CodePageOfCharsetName(AText, codePage);
  for (char16_t separator : {u',', u' ', u';'}) {
    std::vector<UnicodeString> items;
    SplitToList(items, AText, SetListSeparator(AText, separator));
  }
}

// References name only live nodes of the reading parser's table, whatever the text says.
void CheckReferences(const UnicodeString& AText)
{
  TkvParser parser;
  parser.LoadFromString(u"<a><b/><c/></a>");
  qfuzz::Check(NodeOfReference(parser, AText) == nullptr || IsNodeReference(AText),
               "a text that is no reference names a node");
  std::vector<UnicodeString> list{AText, u"x", AText};
  ExpandNodeReferences(parser, list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzedDataProvider input(Data, Size);
  const bool wide = input.ConsumeBool();
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const UnicodeString text = wide ? qfuzz::WideOfBytes(bytes) : Utf8ToUnicode(bytes);
  CheckValues(text);
  CheckBase64(bytes, text);
  CheckTextConventions(text);
  CheckReferences(text);
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // The texts the writer makes for each kind, as the XML form stores them (first byte: read as UTF-8).
  std::vector<UnicodeString> texts;
  TkvData d;
  d.SetValueAsBool(true);
  texts.push_back(d.ValueAsStr());
  TkvData i;
  i.SetValueAsInt64(-1234567890123);
  texts.push_back(i.ValueAsStr());
  TkvData h;
  h.SetValueAsHandle(0x1F2E3D);
  texts.push_back(h.ValueAsStr());
  TkvData c;
  c.SetValueAsColor(0x123456);
  texts.push_back(c.ValueAsStr());
  TkvData p;
  p.SetValueAsFPoint({1.5, -2.25, 1e-7});
  texts.push_back(p.ValueAsStr());
  TkvData r;
  r.SetValueAsFRect({0, 10, 0, 20.5, -3, 1});
  texts.push_back(r.ValueAsStr());
  TkvData v;
  v.SetValueAsVersion({2, 13});
  texts.push_back(v.ValueAsStr());
  TkvData cad;
  cad.SetValueAsColorCAD({acRGBColor, 0x102030, {}});
  texts.push_back(cad.ValueAsStr());
  for (const char16_t* t : {u"12.5mm", u"1e5", u"rgb(10,20,30)", u"#abc", u"clRed", u"none", u"&amp;&lt;&deg;&nbsp;",
                            u"stroke-width", u"$0000FFFFFFFFFFFFFFFF", u"1 2,3;4", u"\u0001\u00021F\u0001"})
    texts.emplace_back(t);
  // The last byte chooses UTF-8 (0) or UTF-16 (1) for the rest.
  for (size_t k = 0; k < texts.size(); ++k) ASeeds.Add("value" + std::to_string(k), UnicodeToUtf8(texts[k]) + '\0');

  plat::TMemoryStream raw(std::vector<uint8_t>{0, 1, 2, 0xFB, 0xFF, 'a', 'b', 'c', 'd'});
  plat::TMemoryStream encoded;
  TkvBase64().EnCode(raw, encoded);
  ASeeds.Add("base64", std::string(reinterpret_cast<const char*>(encoded.Memory()), size_t(encoded.Size())) + '\0');
}
