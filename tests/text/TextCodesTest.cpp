// The special codes of texts: the replacements every text takes, the escapes of single-line text, import-mode codes
// and the oblique-angle rule.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConv.h"
#include "text/DXFConvText.h"

namespace {

std::string Hex(const UnicodeString& S)
{
  std::string out;
  for (char16_t c : S) {
    char buf[8];
    snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

}  // namespace

TEST(TextCodes, ObliqueAngleIsReducedToHalfATurn)
{
  // 90 stays 90 (a lean without end, which the text's after-load sequence repairs and names).
  const std::pair<double, double> cases[] = {
      {90, 90}, {200, 20}, {-30, 150}, {0, 0}, {179.5, 179.5}, {180, 0}, {-180, 0}, {450, 90}, {-90, 90}, {1e300, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(NormalizeObliqueAngle(in), out) << in;
  TObjectPtr<TkvDXFText> text(new TkvDXFText());
  text->SetObliqueAngle(-30);
  EXPECT_FLOAT_EQ(text->GetObliqueAngle(), 150);
  // A lean of 270 is kept as given until the after-load sequence makes it 0.
  text->SetObliqueAngle(270);
  EXPECT_EQ(text->GetObliqueAngle(), 270);
}

TEST(TextCodes, SpecialCodesAreReplacedWhenTheTextIsSet)
{
  EXPECT_EQ(ReplaceSpecialTextCodes(u"45%%d %%P0.1 %%c20 %%D"), u"45\u00B0 \u00B10.1 \\U+220520 \u00B0");
  EXPECT_EQ(ReplaceSpecialTextCodes(u"%%u%%o%%%"), u"%%u%%o%%%");
  // The client's replacement list comes first, letter case ignored.
  SetTextCodeReplacements({u"<r>=%%d", u"=ignored"});
  EXPECT_EQ(ReplaceSpecialTextCodes(u"a<R>b"), u"a\u00B0b");
  EXPECT_EQ(TextCodeReplacements().size(), 2u);
  SetTextCodeReplacements({});
  TObjectPtr<TkvDXFText> text(new TkvDXFText());
  text->SetUnicodeText(u"old");
  text->SetText(u"%%p1");
  EXPECT_EQ(text->GetText(), u"\u00B11");
  EXPECT_TRUE(text->GetUnicodeText().empty());
}

TEST(TextCodes, EscapesOfSingleLineText)
{
  struct Case {
    UnicodeString In;
    bool Raw;
    UnicodeString Out;
  };
  const std::vector<Case> cases = {
      {u"plain", false, u""},
      {u"%%176", false, u"\u00B0"},
      {u"a%%1234b", false, u"a{4b"},
      {u"%%65%%066C", false, u"ABC"},
      {u"x%%y", false, u"xy"},
      {u"%%%", false, u"%"},
      {u"\\U+2205 d", false, u"\u2205 d"},
      {u"\\u+00d8\\U+00C5", false, u"\u00D8\u00C5"},
      {u"\\U+zz41", false, u"A"},          // digits that are not hexadecimal count as 0
      {u"a\\U+12", false, u""},            // too short: nothing decoded
      {u"%%65\\U+12", false, u"A\\U+12"},  // the rest after the last decoded escape is kept
      {u"\\M+18341", false, u"\u30A2"},    // Shift-JIS 0x8341, big-font kind 1 (code page 932)
      {u"\\M+18341", true, u"\u8341"},     // an SHX text keeps the raw code for its big font
      {u"%%000", false, UnicodeString(1, u'\0')},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(DecodeTextEscapes(c.In, c.Raw)), Hex(c.Out)) << UnicodeToUtf8(c.In);
}

TEST(TextCodes, ManyEscapesDecodeInOnePass)
{
  // A long text of escapes of one kind: each is found once (a text of this size decoded by rescanning for every
  // escape would not finish in the time of a test run).
  UnicodeString text;
  for (int i = 0; i < 200000; ++i) text += u"%%065";
  const UnicodeString wide = DecodeTextEscapes(text, false);
  ASSERT_EQ(wide.size(), 200000u);
  EXPECT_EQ(wide.find_first_not_of(u'A'), UnicodeString::npos);
}

TEST(TextCodes, ImportModeCodes)
{
  UnicodeString text = u"%%127%%128%%176%%179%%220%%221";
  ReplaceImportModeTextCodes(text);
  EXPECT_EQ(Hex(text), Hex(u"?\u0080\u00B0?U%%221"));
}

TEST(TextCodes, TheTextClassesRegisterOnce)
{
  RegisterTextClasses();
  TkvGlobalkvTypes& types = GlobalkvTypes();
  const int count = types.Count();
  RegisterTextClasses();
  EXPECT_EQ(types.Count(), count);
  for (const TClass c : TextModelClasses()) EXPECT_EQ(types.GetClassByName(TkvObject::GetXMLName(c)), c) << c->Name;
  // The document's classes come first.
  EXPECT_NE(types.GetClassByName(TkvObject::GetXMLName(TkvDXFLine::StaticClass())), nullptr);
  TObjectPtr<TkvDXFEntity> text = CreateInstance<TkvDXFEntity>(FindRegisteredClass(u"cstText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetEntType(), ceText);
}
