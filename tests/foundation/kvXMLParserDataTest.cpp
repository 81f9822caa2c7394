// Typed values, number and colour text, entities, measurement suffixes, attribute ids and Base64.
#include "foundation/kvXMLParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

UnicodeString Str(TkvData& D) { return D.ValueAsStr(); }

// The message is compared too, because malformed text also raises EConvertError and must not pass
// for a refused type.
template <class F>
void ExpectIncorrectType(F&& f)
{
  try {
    f();
    ADD_FAILURE() << "no EConvertError";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Incorrect type value!");
  }
}

std::string Encode(const std::string& bytes)
{
  plat::TMemoryStream in(std::vector<uint8_t>(bytes.begin(), bytes.end())), out;
  TkvBase64().EnCode(in, out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

std::string Decode(std::u16string_view text)
{
  plat::TMemoryStream out;
  // The null argument is the optional list of lines; without one the text itself is decoded.
  Base64DecodeToStream(text, nullptr, &out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

}  // namespace

// A string takes on a type at the first read that converts it fully, and from then on reads and
// writes of an unrelated type are refused. SetValueAsStr is accepted whatever the current type, so
// it starts each new step.
TEST(XMLData, StringsBecomeTypedWhenRead)
{
  TkvData d;
  EXPECT_EQ(d.DataType(), dtUndefined);
  EXPECT_EQ(Str(d), u"");
  ExpectIncorrectType([&] { d.ValueAsInt(); });

  d.SetValueAsStr(u"5");
  EXPECT_EQ(d.ValueAsInt(), 5);
  EXPECT_EQ(d.DataType(), dtInteger);
  ExpectIncorrectType([&] { d.ValueAsDouble(); });
  EXPECT_EQ(Str(d), u"5");
  ExpectIncorrectType([&] { d.SetValueAsDouble(1.5); });
  EXPECT_EQ(d.ValueAsInt(), 5);  // a refused change leaves the value

  // A measurement suffix keeps the string.
  d.SetValueAsStr(u"5px");
  // The integer read answers 0 because of the suffix, while the read as double uses the leading
  // number. Neither changes the type: a stored 5.0 would have lost the px that Measurements
  // reports.
  EXPECT_EQ(d.ValueAsInt(), 0);
  EXPECT_EQ(d.DataType(), dtString);
  EXPECT_EQ(d.ValueAsDouble(), 5.0);
  EXPECT_EQ(d.DataType(), dtString);
  EXPECT_EQ(d.Measurements(), umPX);

  d.SetValueAsStr(u"0.5");
  EXPECT_EQ(d.ValueAsSingle(), 0.5f);
  EXPECT_EQ(d.DataType(), dtSingle);
  d.SetValueAsDouble(0.25);  // single and double change into each other
  EXPECT_EQ(d.DataType(), dtDouble);
  EXPECT_EQ(d.ValueAsSingle(), 0.25f);
  ExpectIncorrectType([&] { d.SetValueAsInt(1); });
  d.SetValueAsSingle(0.1f);
  // 0.1f is not 0.1: widened to double and written with fifteen digits, it shows the error of the
  // single.
  EXPECT_EQ(Str(d), u"0.100000001490116");
  // A single is not readable as a double, although the double above could be read as a single.
  // Only writing goes both ways.
  ExpectIncorrectType([&] { d.ValueAsDouble(); });

  d.SetValueAsStr(u"TRUE");
  EXPECT_TRUE(d.ValueAsBool());
  EXPECT_EQ(Str(d), u"true");
  d.SetValueAsStr(u"yes");
  ExpectIncorrectType([&] { d.ValueAsBool(); });

  TkvData copy;
  d.SetValueAsFPoint({1, 2, 3});
  copy.Assign(d);
  EXPECT_EQ(copy.DataType(), dtTFPoint);
  EXPECT_EQ(copy.ValueAsFPoint(), (TFPoint{1, 2, 3}));
  EXPECT_EQ(copy.Compare(d, true), 0);
  TkvData upper, lower;
  upper.SetValueAsStr(u"ABC");
  lower.SetValueAsStr(u"abc");
  // The second argument asks for case to be respected.
  EXPECT_TRUE(upper.IsEqual(lower, false));
  EXPECT_FALSE(upper.IsEqual(lower, true));
  EXPECT_EQ(upper.ValueAsText(), u"ABC");
  // The Text pair works with escaped text: setting decodes the entities and reading encodes them
  // again, while ValueAsStr gives the plain characters.
  upper.SetValueAsText(u"a&lt;b");
  EXPECT_EQ(upper.ValueAsStr(), u"a<b");
  EXPECT_EQ(upper.ValueAsText(), u"a&lt;b");
}

TEST(XMLData, TextOfEveryKind)
{
  struct Case {
    std::function<void(TkvData&)> Set;
    std::u16string_view Text;
  };
  // Colours keep red in the lowest byte but are written with red first, so 0x0000FF becomes
  // #FF0000. Leading zeros are left out, which turns green into #FF00. Handles are written just as
  // short, while pointers are padded to sixteen digits. A 3D point with a zero third coordinate is
  // written as a 2D one. A CAD colour is written as its kind, its value and its book name,
  // separated by semicolons.
  const std::vector<Case> cases{
      {[](TkvData& d) { d.SetValueAsBool(false); }, u"false"},
      {[](TkvData& d) { d.SetValueAsByte(200); }, u"200"},
      {[](TkvData& d) { d.SetValueAsWord(65535); }, u"65535"},
      {[](TkvData& d) { d.SetValueAsInt(-7); }, u"-7"},
      {[](TkvData& d) { d.SetValueAsInt64(-9000000000); }, u"-9000000000"},
      {[](TkvData& d) { d.SetValueAsColor(0x0000FF); }, u"#FF0000"},
      {[](TkvData& d) { d.SetValueAsColor(0x00FF00); }, u"#FF00"},
      {[](TkvData& d) { d.SetValueAsHandle(0x1A2B); }, u"$1A2B"},
      {[](TkvData& d) { d.SetValueAsHandle(0xFEDCBA9876543210); }, u"$FEDCBA9876543210"},
      {[](TkvData& d) { d.SetValueAsDouble(12345.678); }, u"12345.678"},
      {[](TkvData& d) { d.SetValueAsDouble(1e-5); }, u"1E-5"},
      {[](TkvData& d) { d.SetValueAsDouble(1e15); }, u"1E15"},
      {[](TkvData& d) { d.SetValueAsDouble(0.0001); }, u"0.0001"},
      {[](TkvData& d) { d.SetValueAsDouble(123456789012345.0); }, u"123456789012345"},
      {[](TkvData& d) { d.SetValueAsDouble(1.0 / 3); }, u"0.333333333333333"},
      {[](TkvData& d) { d.SetValueAsPointer(reinterpret_cast<void*>(uintptr_t(0xABC))); }, u"$0000000000000ABC"},
      {[](TkvData& d) { d.SetValueAsPoint({3, -4}); }, u"3,-4"},
      {[](TkvData& d) { d.SetValueAsF2DPoint({0.5, 2}); }, u"0.5,2"},
      {[](TkvData& d) { d.SetValueAsFPoint({1, 2, 0}); }, u"1,2"},
      {[](TkvData& d) { d.SetValueAsFPoint({1, 2, 3}); }, u"1,2,3"},
      {[](TkvData& d) { d.SetValueAsRect({1, 2, 3, 4}); }, u"1,2,3,4"},
      {[](TkvData& d) { d.SetValueAsF2DRect({1.5, 2, 3, 4}); }, u"1.5,2,3,4"},
      {[](TkvData& d) { d.SetValueAsFRect({1, 2, 3, 4, 5, 6}); }, u"1,2,3,4,5,6"},
      {[](TkvData& d) { d.SetValueAsVersion({2, 13}); }, u"2.13"},
      {[](TkvData& d) { d.SetValueAsColorCAD(TkvColorCAD{acRGBColor, 0x0000FF, u"book"}); }, u"1;$FF0000;book"},
      {[](TkvData& d) { d.SetValueAsColorCAD(TkvColorCAD{acIndexColor, 7, {}}); }, u"0;7;"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh object, since one that has a type already would refuse most of the
    // others.
    TkvData d;
    c.Set(d);
    EXPECT_EQ(d.ValueAsStr(), c.Text);
  }
}

TEST(XMLData, TextReadBackAsEachKind)
{
  // Stores the text as a plain string in a new object, so the getter passed in does the whole
  // conversion.
  const auto read = [](std::u16string_view text, auto get) {
    TkvData d;
    d.SetValueAsStr(UnicodeString(text));
    return get(d);
  };
  EXPECT_EQ(read(u"200", [](TkvData& d) { return d.ValueAsByte(); }), 200);
  EXPECT_EQ(read(u"-9000000000", [](TkvData& d) { return d.ValueAsInt64(); }), -9000000000);
  EXPECT_EQ(read(u"x", [](TkvData& d) { return d.ValueAsInt64(); }), 0);
  EXPECT_EQ(read(u"#FF0000", [](TkvData& d) { return d.ValueAsColor(); }), 0x0000FFu);
  EXPECT_EQ(read(u"(0,255,0)", [](TkvData& d) { return d.ValueAsColor(); }), 0x00FF00u);
  // Missing coordinates are 0 and surplus ones are ignored. In the cases below, a part that is not
  // a number also counts as 0, and an empty part keeps its place, so 1,2,,4 has 0 as its third
  // value.
  EXPECT_EQ(read(u"1, 2", [](TkvData& d) { return d.ValueAsFPoint(); }), (TFPoint{1, 2, 0}));
  EXPECT_EQ(read(u"1,2,3,4", [](TkvData& d) { return d.ValueAsF2DPoint(); }), (TF2DPoint{1, 2}));
  EXPECT_EQ(read(u"1,x", [](TkvData& d) { return d.ValueAsPoint(); }), (TPoint{1, 0}));
  EXPECT_EQ(read(u"1,2,,4", [](TkvData& d) { return d.ValueAsRect(); }), (TRect{1, 2, 0, 4}));
  EXPECT_EQ(read(u"1,2,3", [](TkvData& d) { return d.ValueAsFRect(); }), (TFRect{1, 2, 3, 0, 0, 0}));
  const TkvVersion v = read(u"3.7", [](TkvData& d) { return d.ValueAsVersion(); });
  EXPECT_EQ(v.Major, 3);
  EXPECT_EQ(v.Minor, 7);
  // The first field selects the kind, and with kind 1 the second is read as a colour.
  const TkvColorCAD c = read(u"1;#00FF00;", [](TkvData& d) { return d.ValueAsColorCAD(); });
  EXPECT_EQ(c.Active, acRGBColor);
  EXPECT_EQ(c.Color, 0x00FF00u);
  EXPECT_EQ(read(u"0", [](TkvData& d) { return d.ValueAsColorCAD(); }).Color, 256u);  // one field: by layer

  // A round trip through the text keeps every double.
  for (double x : {0.1, -2.5e-7, 1e300, 123456.789012345, -0.0}) {
    TkvData d;
    d.SetValueAsDouble(x);
    TkvData back;
    back.SetValueAsStr(d.ValueAsStr());
    // The text carries fifteen digits, so the value may come back with a relative error of up to
    // about 1e-14.
    EXPECT_NEAR(back.ValueAsDouble(), x, std::abs(x) * 1e-14) << UnicodeToUtf8(d.ValueAsStr());
  }
}

TEST(XMLData, HandleText)
{
  EXPECT_EQ(HandleOfXMLText(u"$1A2B"), 0x1A2Bu);
  // The digits are hexadecimal even without a prefix. A text of a single character holds no
  // handle, so the next line gives 0.
  EXPECT_EQ(HandleOfXMLText(u"15"), 0x15u);
  EXPECT_EQ(HandleOfXMLText(u"5"), 0u);
  EXPECT_EQ(HandleOfXMLText(u""), 0u);
  EXPECT_EQ(HandleOfXMLText(u"#ff"), 0xFFu);
  // Up to 16 digits, unsigned: handles above 2^31 survive a round trip.
  EXPECT_EQ(HandleOfXMLText(u"$FFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(HandleOfXMLText(u"$80000000"), 0x80000000u);
  EXPECT_EQ(HandleOfXMLText(u"$FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(HandleOfXMLText(u"$0000000000000000001"), 1u);  // leading zeros are not significant
  // Seventeen significant digits do not fit in 64 bits, and the text is refused rather than cut to
  // another, possibly existing, handle.
  EXPECT_THROW(HandleOfXMLText(u"$10000000000000000"), EConvertError);
  EXPECT_THROW(HandleOfXMLText(u"$12G"), EConvertError);
  EXPECT_THROW(HandleOfXMLText(u"-1"), EConvertError);
  EXPECT_EQ(HandleOfXMLText(u"$"), 0u);
  EXPECT_THROW(HandleOfXMLText(u"$ 1"), EConvertError);

  TkvData d;
  // Bit 31 is set, so a path through a signed 32-bit integer would bring back a different handle.
  d.SetValueAsHandle(0x80000001);
  TkvData back;
  back.SetValueAsStr(d.ValueAsStr());
  EXPECT_EQ(back.ValueAsHandle(), 0x80000001u);
  EXPECT_EQ(back.DataType(), dtHandle);

  // Pointers are written with all their digits and read back whole.
  int target = 0;
  TkvData pointer, pointerBack;
  pointer.SetValueAsPointer(&target);
  // A $ and sixteen digits.
  EXPECT_EQ(pointer.ValueAsStr().size(), 17u);
  pointerBack.SetValueAsStr(pointer.ValueAsStr());
  EXPECT_EQ(pointerBack.ValueAsPointer(), &target);
}

TEST(XMLData, NumberText)
{
  // The longest number at the start counts and the rest is ignored. A second dot, or a minus that
  // does not follow the exponent letter, ends it: 1e-5-3 is 1e-5. An exponent letter without
  // digits is dropped, and a leading plus is not taken as part of a number, so +1 gives 0.
  const std::vector<std::pair<std::u16string_view, double>> cases{
      {u"12.5mm", 12.5}, {u"1e5", 100000},  {u"+1", 0},        {u"1.2.3", 1.2},  {u"  -3.5", -3.5},
      {u"-", 0},         {u"", 0},          {u"5 6", 5},       {u"2em", 2},      {u"1e-3x", 0.001},
      {u"10-20", 10},    {u"1e5.5", 1e5},   {u"1E", 1},        {u".5", 0.5},     {u"abc", 0},
      {u"1e-5-3", 1e-5}, {u"7%", 7},        {u"-.25pt", -0.25},
  };
  for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(FloatOfXMLText(text), value) << UnicodeToUtf8(text);
  // The result is the index where the number ends, not its length. From 0 the scan stops at the
  // minus, index 2; started at 2 it takes the same minus as a sign and ends at 5. On the last line
  // the leading blank is passed over and 7 is the index of the comma.
  EXPECT_EQ(ScanNumberChars(u"10-20"), 2u);
  EXPECT_EQ(ScanNumberChars(u"10-20", 2), 5u);
  EXPECT_EQ(ScanNumberChars(u" 1.5e-3,"), 7u);
}

// The results have blue in the high byte and red in the low one. Short forms double each digit, so
// #f00 is the same as #FF0000. In rgb(256,300,-1) the components become 0, 44 = 0x2C and 1, since
// the minus has no effect, giving 0x012C00. The 23 nines end up as 255 because 10^23 is a multiple
// of 256. The word none has a value outside the 24-bit colours, so it cannot be confused with
// black.
TEST(XMLData, ColoursOfSVGText)
{
  const std::vector<std::pair<std::u16string_view, TColor>> cases{
      {u"#f00", 0x0000FF},        {u"#FF0000", 0x0000FF},       {u"red", 0x0000FF},
      {u"rgb(255,0,0)", 0x0000FF}, {u"clRed", 0x0000FF},          {u"none", 0x1FFFFFFF},
      {u"currentColor", 0},        {u"", 0},                      {u"  navy ;", 0x800000},
      {u"#0a0B0c", 0x0C0B0A},      {u"RGB( 1 , 2 , 3 )", 0x030201}, {u"rgb(256,300,-1)", 0x012C00},
      {u"lightgoldenrodyellow", 0xD2FAFA}, {u"yellowgreen", 0x32CD9A}, {u"aliceblue", 0xFFF8F0},
      // Components are kept to their low 8 bits while they are read: a long run of digits cannot overflow.
      {u"rgb(99999999999999999999999,0,0)", 0x0000FF},
  };
  for (const auto& [text, color] : cases) EXPECT_EQ(ColorOfXMLText(text), color) << UnicodeToUtf8(text);
  // Bad digits and too many digits throw, unlike an empty text, which is simply 0.
  EXPECT_THROW(ColorOfXMLText(u"#ggg"), EConvertError);
  EXPECT_THROW(ColorOfXMLText(u"#123456789"), EConvertError);
}

TEST(XMLData, EntitiesSuffixesAndAttributeIds)
{
  EXPECT_EQ(EncodeXMLText(u"a<b>&'\"c"), u"a&lt;b&gt;&amp;&apos;&quot;c");
  // Only the five basic entities are decoded, with their names in either case. Numeric and unknown
  // ones stay as they are.
  EXPECT_EQ(DecodeXMLText(u"a&LT;b&gt;&amp;&apos;&quot;c&#65;&unknown;"), u"a<b>&'\"c&#65;&unknown;");
  // Each entity is decoded once: encoded "&lt;" text comes back as written.
  EXPECT_EQ(DecodeXMLText(EncodeXMLText(u"&lt;")), u"&lt;");
  // The first argument is the direction: false writes entities, true reads them, and the text is
  // changed in place. The ampersands that begin the new entities must not be encoded again, or
  // &deg; would turn into &amp;deg;.
  UnicodeString text = u"x y\u00B0&";
  ReplaceXMLEntities(false, text);
  EXPECT_EQ(text, u"x&nbsp;y&deg;&amp;");
  ReplaceXMLEntities(true, text);
  EXPECT_EQ(text, u"x y\u00B0&");
  text = u"&COPY;&copy;&reg;";
  ReplaceXMLEntities(true, text);
  // Names are matched by case here, unlike in DecodeXMLText, so &COPY; stays.
  EXPECT_EQ(text, u"&COPY;\u00A9\u00AE");

  // The percent sign and pr mean the same unit. mm and m share a letter, so the whole suffix has
  // to be compared.
  const std::vector<std::pair<std::u16string_view, TkvUnitsOfMeasurements>> units{
      {u"5", umUndefined}, {u"", umUndefined}, {u" 10% ", umPR}, {u"3pr", umPR}, {u"3px", umPX}, {u"3mm", umMM},
      {u"3cm", umCM},      {u"3in", umIN},     {u"3em", umEM},   {u"3pt", umPT}, {u"3pc", umPC}, {u"3m", umM}};
  for (const auto& [t, u] : units) EXPECT_EQ(UnitsOfText(t), u) << UnicodeToUtf8(t);

  EXPECT_EQ(TagIDOfName(u"cx"), idCX);
  EXPECT_EQ(TagIDOfName(u"Stroke-Width"), idStrokeWidth);
  EXPECT_EQ(TagIDOfName(u"viewBox"), idViewBox);
  EXPECT_EQ(TagIDOfName(u"opacity"), idOpacity);
  EXPECT_EQ(TagIDOfName(u"nothing"), idUndefined);
  EXPECT_EQ(TagIDOfName(u""), idUndefined);
  // A name shared by two ids, or an id whose name cannot be found, breaks the way back and fails
  // here.
  for (int i = 1; i < TagIDCount; ++i) EXPECT_EQ(TagIDOfName(TagName(TkvTagID(i))), TkvTagID(i));
  EXPECT_EQ(TagName(idUndefined), u"");

  EXPECT_EQ(LocalNameOf(u"svg:rect"), u"rect");
  EXPECT_EQ(LocalNameOf(u"rect"), u"rect");
  int cp = 0;
  EXPECT_TRUE(CodePageOfCharsetName(u"WINDOWS-1251", cp));
  EXPECT_EQ(cp, 1251);
  EXPECT_FALSE(CodePageOfCharsetName(u"no-such-charset", cp));
}

TEST(XMLData, ListSplitting)
{
  // A separator found in the text wins, and the second argument is used only when there is none.
  EXPECT_EQ(SetListSeparator(u"1,2", u','), u',');
  EXPECT_EQ(SetListSeparator(u"", u';'), u';');
  EXPECT_EQ(SetListSeparator(u"1,2", u';'), u',');
  EXPECT_EQ(SetListSeparator(u"1 2", u';'), u' ');
  std::vector<UnicodeString> items;
  SplitToList(items, u"1,,2,", u',');
  // Between commas an empty part is an item, but a trailing comma does not add one. With blanks,
  // as in the next split, a run counts as one separator and the edges give nothing. Each call
  // replaces the previous contents of the list.
  EXPECT_EQ(items, (std::vector<UnicodeString>{u"1", u"", u"2"}));
  SplitToList(items, u"  1  2 ", u' ');
  EXPECT_EQ(items, (std::vector<UnicodeString>{u"1", u"2"}));
  SplitToList(items, u"", u',');
  EXPECT_TRUE(items.empty());
}

TEST(XMLData, Base64LinesAndPadding)
{
  std::string bytes58(58, '\0');
  for (size_t i = 0; i < bytes58.size(); ++i) bytes58[i] = char(i * 7 + 1);
  const std::string bytes57 = bytes58.substr(0, 57);
  const std::string one = Encode(bytes57);
  // 57 bytes are 19 groups of three and fill one line of 76 characters; the line end brings it to
  // 78.
  ASSERT_EQ(one.size(), 78u);
  EXPECT_EQ(one.substr(76), "\r\n");
  const std::string two = Encode(bytes58);
  // The 58th byte starts a second line of four characters, 78 + 4 = 82, and a line that is not
  // full gets no line end.
  ASSERT_EQ(two.size(), 82u);
  EXPECT_EQ(two.substr(0, 78), one);
  // 57 is a multiple of three, so no bits carry over and the last byte encodes as it would alone.
  EXPECT_EQ(two.substr(78), Encode(bytes58.substr(57)));
  EXPECT_EQ(two.substr(80), "==");
  EXPECT_EQ(Encode(""), "");
  EXPECT_EQ(Encode("f"), "Zg==");
  EXPECT_EQ(Encode("fo"), "Zm8=");
  EXPECT_EQ(Encode("foobar"), "Zm9vYmFy");

  // Lines cross the 510-byte chunks the encoder reads: 1000 bytes give 1336 characters in 18 lines.
  std::string big(1000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31 + 7);
  const std::string encoded = Encode(big);
  // 1000 bytes make 334 groups of four characters, 1336. Those fill 17 lines with 44 characters
  // left over, hence 17 line ends. 510 is a multiple of 3 but not of 57, so a chunk may end in the
  // middle of a line but never inside a group.
  EXPECT_EQ(encoded.size(), 1336u + 17 * 2);
  for (size_t line = 0; line < 17; ++line) EXPECT_EQ(encoded.substr(line * 78 + 76, 2), "\r\n") << line;

  // Decoding skips line ends, padding and anything outside the alphabet.
  EXPECT_EQ(Decode(Utf8ToUnicode(encoded)), big);
  EXPECT_EQ(Decode(Utf8ToUnicode(two)), bytes58);
  EXPECT_EQ(Decode(u"Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(Decode(u"Zg=="), "f");
  // Two characters carry 12 bits: one whole byte, and four bits that are dropped. Three carry 18,
  // which gives two bytes on the next line.
  EXPECT_EQ(Decode(u"Zg"), "f");
  EXPECT_EQ(Decode(u"Zm8"), "fo");
  EXPECT_EQ(Decode(u" Z m 9 v *"), "foo");

  // From lines instead of the text; without a target stream nothing is written and nothing fails.
  plat::TStringList lines;
  lines.Add(u"Zm9v");
  lines.Add(u"YmFy");
  plat::TMemoryStream out;
  // The text is made of Base64 letters itself, so its bytes would show up in the output if it were
  // read as well.
  TkvBase64().Decode(u"ignored", &lines, &out);
  EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), "foobar");
  EXPECT_NO_THROW(Base64DecodeToStream(u"Zm9v", nullptr, nullptr));
}
