// The measurement text of generated dimension blocks: numbers as the style writes them (separator, decimals, zero
// suppression, rounding, scale, prefix and suffix, the units of lengths and angles), where each variable comes from
// (the dimension's override, its style, else its default), the load warning of what
// a generated block leaves out, and a sweep of style settings against python3-ezdxf's rendering of the same
// dimensions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DimBlockTestDocument.h"
#include "DimTextCompare.h"
#include "dxf/DXF.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "support/DrawingCompare.h"
#include "text/MText.h"

namespace {

using dimblocktest::EntitiesOf;
using dimblocktest::TDimDocument;

// The text of a generated block (its one TEXT); "(no text)" when it has none.
UnicodeString DtTextOf(const TkvDXFBlock* ABlock)
{
  const std::vector<TkvDXFText*> texts = EntitiesOf<TkvDXFText>(ABlock);
  return texts.size() == 1 ? texts[0]->GetText() : u"(no text)";
}

TkvDimTextFormat DtFormat(int ADecimals, int AZeros = 0, char16_t ASeparator = u'.')
{
  TkvDimTextFormat f;
  f.Decimals = ADecimals;
  f.Zeros = AZeros;
  f.Separator = ASeparator;
  return f;
}

// The "DSTYLE" data of a dimension as a reader keeps it (each item with its own group code): ACAD, DSTYLE, {, the
// pairs, }.
struct TDtPair {
  int Code;
  double Number;
  const char16_t* Text = nullptr;
};

TObjectPtr<TkvCADExtendedData> DtDimStyleData(std::initializer_list<TDtPair> APairs)
{
  TObjectPtr<TkvCADExtendedData> data(new TkvCADExtendedData());
  data->AddString(1001, u"ACAD", 1001);
  data->AddString(1000, u"DSTYLE", 1000);
  data->AddString(1002, u"{", 1002);
  for (const TDtPair& pair : APairs) {
    data->AddInt16(1070, static_cast<int16_t>(pair.Code), 1070);
    if (pair.Text)
      data->AddString(1000, pair.Text, 1000);
    else if (pair.Number == static_cast<int16_t>(pair.Number))
      data->AddInt16(1070, static_cast<int16_t>(pair.Number), 1070);
    else
      data->AddDouble(1040, pair.Number, 1040);
  }
  data->AddString(1002, u"}", 1002);
  return data;
}

// A horizontal dimension of ALength (not yet in the document).
TObjectPtr<TkvDXFDimension> DtLinear(double ALength)
{
  auto dimension = TDimDocument::Dimension(0, {0, 0, 0}, {ALength, 0, 0}, {ALength, 2, 0}, {});
  dimension->SetTextHeight(0.25);
  return dimension;
}

}  // namespace

// Decimals after the separator, rounded half away from zero at 13 significant digits; DIMZIN 4 drops the leading
// zero, 8 the trailing zeros, and a value that comes out 0 with either is "0"; no limit of significant digits.
TEST(DimText, DecimalNumbers)
{
  const struct {
    double Value;
    int Decimals, Zeros;
    char16_t Separator;
    const char16_t* Text;
  } cases[] = {
      {10.005, 2, 0, u'.', u"10.01"},        {10.004, 2, 0, u'.', u"10.00"},      {0, 2, 0, u'.', u"0.00"},
      {-3.14159, 3, 0, u'.', u"-3.142"},     {-0.0001, 2, 0, u'.', u"0.00"},      {99.96, 1, 0, u'.', u"100.0"},
      {2.5, 0, 0, u'.', u"3"},               {20.5, 4, 8, u'.', u"20.5"},         {20.5, 4, 0, u',', u"20,5000"},
      {20.5, 2, 0, u' ', u"20 50"},          {0.5, 2, 4, u'.', u".50"},           {0.5, 2, 8, u'.', u"0.5"},
      {0.5, 2, 12, u'.', u".5"},             {20, 2, 8, u'.', u"20"},             {20, 2, 12, u'.', u"20"},
      {0.004, 2, 4, u'.', u"0"},             {0.004, 2, 8, u'.', u"0"},           {0, 4, 12, u'.', u"0"},
      {0.0001, 4, 4, u'.', u".0001"},        {20.5, 2, 3, u'.', u"20.50"},        {1234567.89, 4, 0, u'.', u"1234567.8900"},
      {123456789.123, 2, 0, u'.', u"123456789.12"}, {1e15, 0, 0, u'.', u"1000000000000000"},
      {0.000123456, 8, 0, u'.', u"0.00012346"}, {20.45678, 8, 0, u'.', u"20.45678000"},
      // A measurement of a sample drawing whose last digits are its coordinates' noise: the authoring program's 1.033.
      {1.03249999999997, 3, 0, u'.', u"1.033"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DimDecimalText(c.Value, c.Decimals, c.Separator, c.Zeros), c.Text)
        << c.Value << " decimals " << c.Decimals << " zeros " << c.Zeros;
}

// Lengths in every unit with DIMLFAC, DIMRND and DIMPOST; the fractions and feet of the authoring program's own blocks
// among the samples ("7'-0 3/4\"" of a drawing in architectural units, "2 1/2\"" and "1/2\"" of one in fractional
// units with the suffix ").
TEST(DimText, LengthsInEveryUnit)
{
  const auto with = [](int AUnit, int ADecimals, int AZeros = 0) {
    TkvDimTextFormat f = DtFormat(ADecimals, AZeros);
    f.LinearUnit = AUnit;
    return f;
  };
  TkvDimTextFormat fractional = with(5, 5);
  fractional.Post = u"\"";
  TkvDimTextFormat scaled = DtFormat(2);
  scaled.Factor = 2;
  TkvDimTextFormat negativeScale = DtFormat(2);
  negativeScale.Factor = -2;
  TkvDimTextFormat rounded = DtFormat(2);
  rounded.Round = 0.25;
  TkvDimTextFormat scaledAndRounded = DtFormat(0);
  scaledAndRounded.Factor = 1.5;
  scaledAndRounded.Round = 1;
  TkvDimTextFormat suffix = DtFormat(1);
  suffix.Post = u" mm";
  TkvDimTextFormat around = DtFormat(1);
  around.Post = u"ca. <> mm";
  const struct {
    const char* What;
    double Value;
    TkvDimTextFormat Format;
    const char16_t* Prefix;
    const char16_t* Text;
  } cases[] = {
      {"decimal", 20.5, DtFormat(4, 8), u"", u"20.5"},
      {"system's format", 20.5, with(6, 2), u"", u"20.50"},
      {"scientific", 20.5, with(1, 4), u"", u"2.0500E+01"},
      {"scientific, trailing zeros", 20.5, with(1, 4, 8), u"", u"2.05E+01"},
      {"scientific, small", 0.00123, with(1, 2), u"", u"1.23E-03"},
      {"scientific, carried", 9.9999, with(1, 2), u"", u"1.00E+01"},
      {"engineering", 14.5, with(3, 2), u"", u"1'-2.50\""},
      {"engineering, under a foot", 6.25, with(3, 2), u"", u"6.25\""},
      {"engineering, whole feet", 24, with(3, 2), u"", u"2'"},
      {"engineering, all zeros shown", 24, with(3, 2, 1), u"", u"2'-0.00\""},
      {"engineering, trailing zeros", 14.5, with(3, 4, 8), u"", u"1'-2.5\""},
      {"engineering, carried into the feet", 11.99996, with(3, 4), u"", u"1'"},
      {"architectural (a sample's)", 84.8528137423857, with(4, 2, 8), u"", u"7'-0 3/4\""},
      {"architectural, under a foot", 0.75, with(4, 2), u"", u"3/4\""},
      {"architectural, zero feet shown", 6.5, with(4, 2, 2), u"", u"0'-6 1/2\""},
      {"architectural, zero inches shown", 36, with(4, 2, 3), u"", u"3'-0\""},
      {"architectural, zero inches left out", 36, with(4, 2, 0), u"", u"3'"},
      {"architectural, 1/256", 1.0 / 256, with(4, 8), u"", u"1/256\""},
      {"fractional (a sample's)", 2.5, fractional, u"", u"2 1/2\""},
      {"fractional, under one (a sample's)", 0.4999999999999432, fractional, u"", u"1/2\""},
      {"fractional, reduced", 3.25, with(5, 4), u"", u"3 1/4"},
      {"fractional, whole", 3, with(5, 4), u"", u"3"},
      {"fractional, zero", 0.001, with(5, 2), u"", u"0"},
      {"DIMLFAC", 20.4567, scaled, u"", u"40.91"},
      {"DIMLFAC negative (its magnitude)", 20.4567, negativeScale, u"", u"40.91"},
      {"DIMRND", 20.4567, rounded, u"", u"20.50"},
      {"DIMLFAC before DIMRND", 20.4567, scaledAndRounded, u"", u"31"},
      {"DIMPOST suffix", 20.45, suffix, u"", u"20.5 mm"},
      {"DIMPOST around", 20.45, around, u"", u"ca. 20.5 mm"},
      {"radius", 20.45, suffix, u"R", u"R20.5 mm"},
      {"radius, DIMPOST's prefix in its place", 20.45, around, u"R", u"ca. 20.5 mm"},
      {"diameter", 20.45, DtFormat(1), u"%%c", u"%%c20.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(DimLinearText(c.Value, c.Format, c.Prefix), c.Text) << c.What;
}

// Angles in decimal degrees, degrees minutes and seconds, gradians and radians, with DIMADEC (-1: DIMDEC), DIMAZIN,
// DIMDSEP and DIMPOST; DIMLFAC, DIMRND and DIMZIN leave angles alone.
TEST(DimText, Angles)
{
  const auto with = [](int AUnit, int ADecimals, int AZeros = 0) {
    TkvDimTextFormat f = DtFormat(3, 8);
    f.Factor = 2;
    f.Round = 5;
    f.AngleUnit = AUnit;
    f.AngleDecimals = ADecimals;
    f.AngleZeros = AZeros;
    return f;
  };
  TkvDimTextFormat comma = with(0, 2);
  comma.Separator = u',';
  TkvDimTextFormat post = with(0, 1);
  post.Post = u"<> deg";
  const struct {
    double Degrees;
    TkvDimTextFormat Format;
    const char16_t* Text;
  } cases[] = {
      {20.5, with(0, 0), u"21%%d"},            {20.5, with(0, 2), u"20.50%%d"},       {0.25, with(0, 2, 1), u".25%%d"},
      {20.5, with(0, 2, 2), u"20.5%%d"},       {0.25, with(0, 3, 3), u".25%%d"},      {20.5, with(0, -1), u"20.500%%d"},
      {20.5, with(1, 0), u"21%%d"},            {20.5, with(1, 1), u"20%%d30'"},       {20.5, with(1, 2), u"20%%d30'"},
      {45.123456, with(1, 3), u"45%%d7'24\""}, {45.123456, with(1, 4), u"45%%d7'24\""},
      {45.123456, with(1, 5), u"45%%d7'24.4\""}, {45.123456, with(1, 8), u"45%%d7'24.4416\""},
      {359.99999, with(1, 0), u"360%%d"},      {359.99999, with(1, 4), u"360%%d0'0\""},
      {20.5, with(2, 2), u"22.78g"},           {20.5, with(3, 3), u"0.358r"},         {20.5, comma, u"20,50%%d"},
      {20.5, post, u"20.5%%d deg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DimAngularText(c.Degrees, c.Format), c.Text)
        << c.Degrees << " unit " << c.Format.AngleUnit << " decimals " << c.Format.AngleDecimals;
}

// Each variable of the text from the dimension's override ("DSTYLE" data), else its style, else its default, whatever
// the header says (a style leaves out what is at its default: a drawing whose header says DIMLUNIT 5 writes "2.115"
// in the blocks of its styles that leave DIMLUNIT out); DIMUNIT of R14 where DIMLUNIT is not given. A dimension the
// file gave no block and one that keeps its own read alike.
TEST(DimText, VariablesFromTheOverridesTheStyleElseTheDefault)
{
  TDimDocument doc;
  TkvHeaderVariables& header = doc.Doc->HeaderVariablesRef();
  const std::pair<const char16_t*, int> headerVars[] = {{u"$DIMZIN", 8},   {u"$DIMDSEP", 44}, {u"$DIMLUNIT", 5},
                                                       {u"$DIMRND", 1},   {u"$DIMAUNIT", 1}, {u"$DIMADEC", 2}};
  for (const auto& [name, value] : headerVars)
    header.Set(name, TkvHeaderValue::OfInteger(70, value));
  doc.Standard()->DimPropsRef().SetMoreVar(79, 0);  // a variable the style gives is its own

  // Without a block: the defaults DIMZIN 0, DIMDSEP ".", DIMLUNIT 2, DIMRND 0; the record's DIMDEC 4.
  TkvDXFDimension* plain = doc.Add(DtLinear(2.115));
  EXPECT_EQ(DtTextOf(plain->GetBlock()), u"2.1150");

  // The dimension's own overrides beat the style: DIMDSEP ",", DIMZIN 0, DIMPOST, DIMRND.
  auto overridden = DtLinear(20.4);
  overridden->SetXData(DtDimStyleData({{278, 44}, {78, 0}, {45, 0.25}, {3, 0, u"<> m"}}));
  EXPECT_EQ(DtTextOf(doc.Add(std::move(overridden))->GetBlock()), u"20,5000 m");

  // R14's DIMUNIT 6 (architectural): feet and inches; DIMLUNIT where both are given.
  auto r14 = DtLinear(30.5);
  r14->SetXData(DtDimStyleData({{270, 6}, {271, 1}}));
  r14->SetPrecision(1);
  EXPECT_EQ(DtTextOf(doc.Add(std::move(r14))->GetBlock()), u"2'-6 1/2\"");
  auto both = DtLinear(30.5);
  both->SetXData(DtDimStyleData({{270, 6}, {277, 2}}));
  EXPECT_EQ(DtTextOf(doc.Add(std::move(both))->GetBlock()), u"30.5000");

  // The same dimension as if it kept a block of its own reads the same.
  auto withBlock = DtLinear(2.115);
  ASSERT_NE(AddDimensionBlock(withBlock.get(), doc.Doc.get(), u"*D1"), nullptr);
  TkvDXFDimension* kept = doc.Add(std::move(withBlock));
  ASSERT_EQ(kept->GetBlock()->GetName(), u"*D1");
  TObjectPtr<TkvDXFBlock> made(new TkvDXFBlock());
  ASSERT_TRUE(FillDimensionBlock(kept, doc.Doc.get(), made.get()));
  EXPECT_EQ(DtTextOf(made.get()), u"2.1150");

  // An angle in the default DIMAUNIT 0 with the default DIMADEC 0, not the header's degrees and minutes.
  auto angular = TDimDocument::Dimension(2, {0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {});
  angular->SetRadDefPoint(FPointXY(10 * std::cos(DegreesToRadians(30.5)), 10 * std::sin(DegreesToRadians(30.5))));
  angular->SetArcDefPoint(FPointXY(5 * std::cos(DegreesToRadians(15)), 5 * std::sin(DegreesToRadians(15))));
  angular->SetTextHeight(0.25);
  EXPECT_EQ(DtTextOf(doc.Add(std::move(angular))->GetBlock()), u"31\u00B0");
}

// What a generated block leaves out of what its style asks for (tolerances or limits, alternate units) is counted
// on the dimension, and one load warning names the counts for the drawing; a dimension whose text override shows no
// measurement leaves nothing out.
TEST(DimText, WhatAGeneratedBlockLeavesOutIsOneWarning)
{
  TDimDocument doc;
  EXPECT_TRUE(GeneratedDimensionWarnings(*doc.Doc).empty());
  auto tolerance = DtLinear(10);
  tolerance->SetXData(DtDimStyleData({{71, 1}}));
  TkvDXFDimension* first = doc.Add(std::move(tolerance));
  EXPECT_EQ(first->GetUndrawnParts(), DimUndrawnTolerances);
  auto limits = DtLinear(12);
  limits->SetXData(DtDimStyleData({{72, 1}, {170, 1}}));
  doc.Add(std::move(limits));
  auto replaced = DtLinear(14);
  replaced->SetXData(DtDimStyleData({{71, 1}}));
  replaced->SetTextOverride(u"SEE NOTE");
  EXPECT_EQ(doc.Add(std::move(replaced))->GetUndrawnParts(), 0);
  const std::vector<UnicodeString> warnings = GeneratedDimensionWarnings(*doc.Doc);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], u"the blocks made for dimensions the drawing gave without one leave out what their styles "
                         u"ask for: the tolerances or limits of 2 dimensions and the alternate units of 1 dimension");
}

// A sweep of style settings (DIMZIN, DIMDSEP, DIMDEC 0 to 8, DIMRND, DIMLFAC, DIMPOST, and the angular DIMAUNIT,
// DIMADEC, DIMAZIN) on linear, radius, diameter, ordinate and angular dimensions, each set as the dimension's own
// overrides on a style that gives every variable: python3-ezdxf writes the dimensions without blocks
// (tests/tools/dim_text_sweep.py) and renders the same ones; our reader loads the file, which makes our blocks, and
// each text must read as ezdxf's. The dimensions that ask for tolerances or alternate units make the load warning.
TEST(DimText, SweepOfStyleSettingsAsEzdxfRendersThem)
{
  RegisterDXFReader();
  qtest::TempDir dir;
  const std::filesystem::path file = dir / "sweep.dxf";
  int status = 0;
  const std::string output =
      qtest::RunProcess("/usr/bin/python3 " + qtest::ShellQuote(std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/dim_text_sweep.py") +
                            " " + qtest::ShellQuote(file.string()),
                        status);
  ASSERT_EQ(status, 0) << output;
  TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
  picture->LoadFromFile(Utf8ToUnicode(file.string()));
  const TkvDXFEntity* entities = picture->GetConverter()->GetSection(csEntities);
  ASSERT_NE(entities, nullptr);

  std::map<std::string, std::pair<int, int>> figures;  // kind: compared, equal
  std::vector<std::string> differing;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() < 3) continue;
    const bool warn = fields[0] == "warn";
    const auto* dimension =
        dynamic_cast<const TkvDXFDimension*>(entities->FindEntByHandle(std::stoull(fields[warn ? 1 : 0], nullptr, 16)));
    ASSERT_NE(dimension, nullptr) << line;
    if (warn) {
      EXPECT_NE(dimension->GetUndrawnParts(), 0) << line;
      continue;
    }
    ASSERT_EQ(fields.size(), 4u) << line;
    const UnicodeString theirs = dimtext::Shown(Utf8ToUnicode(fields[3]), true);
    const UnicodeString ours = dimtext::Shown(DtTextOf(dimension->GetBlock()), false);
    auto& [compared, equal] = figures[fields[1]];
    ++compared;
    if (theirs == ours)
      ++equal;
    else
      differing.push_back(fields[1] + " " + fields[2] + ": ezdxf \"" + UnicodeToUtf8(theirs) + "\", ours \"" +
                          UnicodeToUtf8(ours) + "\"");
  }
  int total = 0;
  for (const auto& [kind, counts] : figures) {
    std::printf("%-9s compared %3d, equal %3d\n", kind.c_str(), counts.first, counts.second);
    total += counts.first;
  }
  EXPECT_GT(total, 150);
  EXPECT_TRUE(differing.empty()) << differing.size() << " texts differ, the first: "
                                 << (differing.empty() ? "" : differing.front());
  const std::vector<UnicodeString>& warnings = picture->LoadWarnings();
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      u"the blocks made for dimensions the drawing gave without one leave out what their styles ask "
                      u"for: the tolerances or limits of 2 dimensions and the alternate units of 1 dimension"),
            warnings.end())
      << warnings.size() << " load warnings";
}
