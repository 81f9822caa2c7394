// The measurement text of generated dimension blocks: where each variable of the text's format comes from
// (DimTextFormatOf), the numbers in every unit (DimDecimalText, DimLinearText, DimAngularText), and the load warning of
// what the generated blocks leave out (GeneratedDimensionWarnings).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_set>

#include "document/DXFConv.h"
#include "entities/DXFConvDimBlocks.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "text/MText.h"

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Where the variables come from.

// The DXF group codes of the variables the text reads.
constexpr int CodePost = 3, CodeRound = 45, CodeTolerances = 71, CodeLimits = 72, CodeZeros = 78, CodeAngleZeros = 79,
              CodeAlternate = 170, CodeAngleDecimals = 179, CodeUnitR14 = 270, CodeAngleUnit = 275,
              CodeLinearUnit = 277, CodeSeparator = 278;

class TFormatSource {
public:
  explicit TFormatSource(const TkvDXFDimension* ADimension)
      : FData(ADimension->GetXData()), FStyle(dynamic_cast<const TkvDXFDimensionStyle*>(ADimension->GetStyle()))
  {
  }

  // A variable beyond the record's fields: the dimension's override, else its style's value; nil when neither gives
  // one.
  std::optional<double> Given(int ACode) const
  {
    if (FData)
      if (const int at = DimStylePairValueIndex(*FData, ACode); at >= 0)
        if (std::optional<double> value = FData->GetDataNumber(at); value && std::isfinite(*value)) return value;
    if (FStyle)
      if (const double* value = FStyle->GetDimProps().MoreVar(ACode); value && std::isfinite(*value)) return *value;
    return std::nullopt;
  }
  // Given, else the variable's default: what a style leaves out is at its default (DimMoreValue), whatever the
  // header says.
  double Number(int ACode) const
  {
    if (std::optional<double> value = Given(ACode)) return *value;
    const TkvDimMoreVar* var = DimMoreVarOfCode(ACode);
    return var ? DimMoreValue(TkvDimStyle{}, *var) : 0;
  }
  int Integer(int ACode) const
  {
    const double value = Number(ACode);
    return value >= -32768 && value <= 32767 ? static_cast<int>(value) : 0;
  }
  // DIMPOST: the dimension's override, else the style's (the record holds it as text; for the current style the
  // reader took the header's).
  UnicodeString Post() const
  {
    if (FData)
      if (const int at = DimStylePairValueIndex(*FData, CodePost); at >= 0 && FData->GetDataType(at) == edtString)
        return FData->GetDataString(at);
    return FStyle ? FStyle->GetDimProps().Post : UnicodeString();
  }
  // DIMALT: the dimension's override, else the style's.
  bool Alternate() const
  {
    if (FData)
      if (const int at = DimStylePairValueIndex(*FData, CodeAlternate); at >= 0)
        if (std::optional<double> value = FData->GetDataNumber(at)) return *value != 0;
    return FStyle && FStyle->GetDimProps().Alt;
  }

private:
  const TkvCADExtendedData* FData;
  const TkvDXFDimensionStyle* FStyle;
};

// DIMUNIT of R13 and R14 as DIMLUNIT: 1 scientific, 2 decimal, 3 engineering, 4 and 6 architectural, 5 and 7
// fractional (stacked or not), 8 the system's format.
int LinearUnitOfR14(int AUnit)
{
  switch (AUnit) {
    case 1: case 2: case 3: return AUnit;
    case 4: case 6: return 4;
    case 5: case 7: return 5;
    default: return 2;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Numbers.

// The value's digits at 13 significant digits: Digits holds them (no leading zero unless the value is 0), and the
// value is 0.Digits x 10^(Exponent + 1). A measurement computed from a drawing's coordinates carries their noise in
// its last digits: 1.03249999999997 is 1.0325, which the authoring program shows as 1.033 at 3 decimals.
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
};

TDecimal DecimalOf(double AValue)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.12e", std::fabs(AValue));
  TDecimal d;
  const std::string s(text);
  d.Digits.push_back(s[0]);
  const size_t e = s.find('e');
  d.Digits.append(s, 2, e - 2);
  d.Exponent = std::stoi(s.substr(e + 1));
  return d;
}

// |AValue| with ADecimals decimals, rounded half away from zero: its integer digits (no leading zeros, "0" for none)
// and its fraction digits.
struct TFixed {
  std::string Integer, Fraction;
  bool Zero() const { return Integer == "0" && Fraction.find_first_not_of('0') == std::string::npos; }
};

TFixed FixedOf(double AValue, int ADecimals)
{
  const TDecimal d = DecimalOf(AValue);
  const int pointPos = AValue == 0 ? 1 : d.Exponent + 1;  // digits before the decimal point
  // The digits kept, as a number of units of 10^-ADecimals.
  std::string kept;
  const int keep = pointPos + ADecimals;
  if (AValue != 0 && keep >= 0) {
    kept = d.Digits.substr(0, static_cast<size_t>(std::min<int>(keep, static_cast<int>(d.Digits.size()))));
    kept.append(static_cast<size_t>(std::max(0, keep - static_cast<int>(kept.size()))), '0');
    if (keep < static_cast<int>(d.Digits.size()) && d.Digits[static_cast<size_t>(keep)] >= '5') {
      int i = static_cast<int>(kept.size()) - 1;
      for (; i >= 0 && kept[static_cast<size_t>(i)] == '9'; --i) kept[static_cast<size_t>(i)] = '0';
      if (i >= 0)
        ++kept[static_cast<size_t>(i)];
      else
        kept.insert(kept.begin(), '1');
    }
  }
  if (static_cast<int>(kept.size()) < ADecimals + 1)
    kept.insert(0, static_cast<size_t>(ADecimals + 1 - static_cast<int>(kept.size())), '0');
  TFixed fixed;
  fixed.Integer = kept.substr(0, kept.size() - static_cast<size_t>(ADecimals));
  fixed.Fraction = kept.substr(kept.size() - static_cast<size_t>(ADecimals));
  const size_t first = fixed.Integer.find_first_not_of('0');
  fixed.Integer = first == std::string::npos ? "0" : fixed.Integer.substr(first);
  return fixed;
}

int ClampDecimals(int ADecimals, int AMax) { return std::clamp(ADecimals, 0, AMax); }

// A whole number and a fraction of denominator ADenominator (a power of 2), the fraction reduced: "2 1/2", "3/4", "3".
// AWholeZero: a whole number of 0 before a fraction shows ("0 3/4", as after feet).
UnicodeString FractionText(int64_t AUnits, int64_t ADenominator, bool AWholeZero)
{
  const int64_t whole = AUnits / ADenominator;
  int64_t numerator = AUnits % ADenominator, denominator = ADenominator;
  while (numerator != 0 && numerator % 2 == 0) numerator /= 2, denominator /= 2;
  if (numerator == 0) return IntToStr(whole);
  const UnicodeString fraction = IntToStr(numerator) + u"/" + IntToStr(denominator);
  return whole == 0 && !AWholeZero ? fraction : IntToStr(whole) + u" " + fraction;
}

// Feet and inches: F'-I" with the zero feet and zero inches DIMZIN's low bits show.
UnicodeString FeetAndInches(int64_t AFeet, bool AInchesZero, const UnicodeString& AInches, int AZeros)
{
  const int bits = AZeros & 3;
  const bool feet = AFeet != 0 || bits == 1 || bits == 2;
  const bool inches = !AInchesZero || bits == 1 || bits == 3 || !feet;
  if (feet && inches) return IntToStr(AFeet) + u"'-" + AInches + u"\"";
  return feet ? IntToStr(AFeet) + u"'" : AInches + u"\"";
}

// The largest number of units the integer forms take; larger values are written in decimals.
constexpr double MaxUnits = 9.0e15;

UnicodeString ApplyPost(const UnicodeString& AText, const UnicodeString& APost, const UnicodeString& ADefaultPrefix)
{
  const size_t at = APost.find(u"<>");
  if (at == UnicodeString::npos) return ADefaultPrefix + AText + APost;
  const UnicodeString prefix = APost.substr(0, at);
  return (prefix.empty() ? ADefaultPrefix : prefix) + AText + APost.substr(at + 2);
}

}  // namespace

TkvDimTextFormat DimTextFormatOf(const TkvDXFDimension* ADimension)
{
  TkvDimTextFormat format;
  if (!ADimension) return format;
  const TFormatSource source(ADimension);
  // DIMDEC and DIMLFAC are fields of the record, read through the dimension's overrides when it has them.
  const TkvDXFDimensionStyle* style = ADimension->GetDimensionPropertiesIfAny();
  if (!style) style = dynamic_cast<const TkvDXFDimensionStyle*>(ADimension->GetStyle());
  if (style) {
    format.Decimals = style->GetDIMDEC();
    format.Factor = style->GetDimLFac();
  }
  if (std::optional<double> unit = source.Given(CodeLinearUnit))
    format.LinearUnit = static_cast<int>(*unit);
  else if (std::optional<double> unitR14 = source.Given(CodeUnitR14))
    format.LinearUnit = LinearUnitOfR14(static_cast<int>(*unitR14));
  format.Zeros = source.Integer(CodeZeros);
  const double separator = source.Number(CodeSeparator);
  format.Separator = separator >= 32 && separator < 0xD800 ? static_cast<char16_t>(separator) : u'.';
  format.Round = source.Number(CodeRound);
  format.Post = source.Post();
  format.AngleUnit = source.Integer(CodeAngleUnit);
  format.AngleDecimals = source.Integer(CodeAngleDecimals);
  format.AngleZeros = source.Integer(CodeAngleZeros);
  format.Tolerances = source.Integer(CodeTolerances) != 0 || source.Integer(CodeLimits) != 0;
  format.Alternate = source.Alternate();
  return format;
}

UnicodeString DimDecimalText(double AValue, int ADecimals, char16_t ASeparator, int AZeros)
{
  const int decimals = ClampDecimals(ADecimals, 18);
  if (!std::isfinite(AValue)) return FloatToStrF(AValue, ffFixed, 15, decimals, ASeparator);
  const TFixed fixed = FixedOf(AValue, decimals);
  if (fixed.Zero() && (AZeros & 12) != 0) return u"0";
  std::string integer = fixed.Integer, fraction = fixed.Fraction;
  if ((AZeros & 8) != 0) fraction.erase(fraction.find_last_not_of('0') + 1);
  if ((AZeros & 4) != 0 && integer == "0" && !fraction.empty()) integer.clear();
  UnicodeString text = AsciiToUnicode(integer);
  if (!fraction.empty()) text += ASeparator + AsciiToUnicode(fraction);
  return AValue < 0 && !fixed.Zero() ? u"-" + text : text;
}

UnicodeString DimLinearText(double AValue, const TkvDimTextFormat& AFormat, const UnicodeString& ADefaultPrefix)
{
  double factor = std::fabs(AFormat.Factor);
  if (!std::isfinite(factor) || factor == 0) factor = 1;
  double value = AValue * factor;
  if (AFormat.Round > 0 && std::isfinite(AFormat.Round) && std::isfinite(value))
    if (const double steps = std::round(value / AFormat.Round); std::isfinite(steps)) value = steps * AFormat.Round;
  const int decimals = ClampDecimals(AFormat.Decimals, 18);
  const double magnitude = std::fabs(value);
  // Fractions: 2^DIMDEC parts of an inch (at most 256).
  const int64_t denominator = int64_t{1} << ClampDecimals(AFormat.Decimals, 8);
  const double scale = AFormat.LinearUnit == 3 ? std::pow(10.0, decimals) : static_cast<double>(denominator);
  const double units = std::round(magnitude * scale);
  const bool integral = units <= MaxUnits && (AFormat.LinearUnit != 3 || decimals <= 15);
  // The forms of feet, inches and fractions count whole units; a value beyond them is written in decimals.
  int unit = std::isfinite(value) ? AFormat.LinearUnit : 2;
  if ((unit == 3 || unit == 4 || unit == 5) && !integral) unit = 2;
  UnicodeString text;
  bool zero = units == 0;
  switch (unit) {
    case 1: {  // scientific: the mantissa in [1, 10) and a signed exponent of two digits at least
      int exponent = magnitude > 0 ? static_cast<int>(std::floor(std::log10(magnitude))) : 0;
      double mantissa = magnitude > 0 ? magnitude / std::pow(10.0, exponent) : 0;
      if (FixedOf(mantissa, decimals).Integer.size() > 1) mantissa /= 10, ++exponent;
      char tail[16];
      std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
      text = DimDecimalText(mantissa, decimals, AFormat.Separator, AFormat.Zeros & 8) + AsciiToUnicode(tail);
      zero = FixedOf(mantissa, decimals).Zero();
      break;
    }
    case 3: {  // engineering: feet and decimal inches
      const auto whole = static_cast<int64_t>(units);
      const auto perFoot = static_cast<int64_t>(std::llround(12 * scale));
      const double inches = static_cast<double>(whole % perFoot) / scale;
      text = FeetAndInches(whole / perFoot, whole % perFoot == 0,
                           DimDecimalText(inches, decimals, AFormat.Separator, AFormat.Zeros & 12), AFormat.Zeros);
      break;
    }
    case 4: {  // architectural: feet and inches with fractions
      const auto whole = static_cast<int64_t>(units);
      const int64_t perFoot = 12 * denominator;
      const int64_t feet = whole / perFoot;
      const int bits = AFormat.Zeros & 3;
      const bool feetShown = feet != 0 || bits == 1 || bits == 2;
      text = FeetAndInches(feet, whole % perFoot == 0, FractionText(whole % perFoot, denominator, feetShown),
                           AFormat.Zeros);
      break;
    }
    case 5: text = FractionText(static_cast<int64_t>(units), denominator, false); break;
    default:
      // The decimal form, which writes the sign itself.
      return ApplyPost(DimDecimalText(value, decimals, AFormat.Separator, AFormat.Zeros), AFormat.Post,
                       ADefaultPrefix);
  }
  // A value that comes out 0 has no sign.
  return ApplyPost((value < 0 && !zero ? u"-" : u"") + text, AFormat.Post, ADefaultPrefix);
}

UnicodeString DimAngularText(double ADegrees, const TkvDimTextFormat& AFormat)
{
  const int decimals = ClampDecimals(AFormat.AngleDecimals < 0 ? AFormat.Decimals : AFormat.AngleDecimals, 8);
  // DIMAZIN's bits as DIMZIN's: 1 the leading zero, 2 the trailing zeros.
  const int zeros = ((AFormat.AngleZeros & 1) != 0 ? 4 : 0) | ((AFormat.AngleZeros & 2) != 0 ? 8 : 0);
  UnicodeString text;
  switch (AFormat.AngleUnit) {
    case 1: {
      // Degrees, minutes and seconds: 0 decimals the degrees, 1 and 2 also the minutes, 3 and 4 also the seconds,
      // more also the seconds' decimals (one for each above 4).
      const int parts = decimals == 0 ? 0 : decimals <= 2 ? 1 : 2;
      const int secondDecimals = std::max(0, decimals - 4);
      const double perDegree = std::pow(60.0, parts) * std::pow(10.0, secondDecimals);
      const double units = std::round(std::fabs(ADegrees) * perDegree);
      if (!std::isfinite(units) || units > MaxUnits) {
        text = DimDecimalText(ADegrees, decimals, AFormat.Separator, zeros) + u"%%d";
        break;
      }
      const auto whole = static_cast<int64_t>(units);
      const auto degreeUnits = static_cast<int64_t>(perDegree);
      text = (ADegrees < 0 && whole != 0 ? u"-" : u"") + IntToStr(whole / degreeUnits) + u"%%d";
      if (parts >= 1) {
        const int64_t minuteUnits = degreeUnits / 60;
        text += IntToStr(whole % degreeUnits / minuteUnits) + u"'";
        if (parts == 2) {
          const double seconds = static_cast<double>(whole % minuteUnits) / std::pow(10.0, secondDecimals);
          text += DimDecimalText(seconds, secondDecimals, AFormat.Separator, 0) + u"\"";
        }
      }
      break;
    }
    case 2: text = DimDecimalText(ADegrees * 400 / 360, decimals, AFormat.Separator, zeros) + u"g"; break;
    case 3: text = DimDecimalText(ADegrees * std::numbers::pi / 180, decimals, AFormat.Separator, zeros) + u"r"; break;
    default: text = DimDecimalText(ADegrees, decimals, AFormat.Separator, zeros) + u"%%d"; break;
  }
  return ApplyPost(text, AFormat.Post, {});
}

namespace {

bool IsAsciiLetter(char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); }

}  // namespace

UnicodeString DimTextSingleLine(const UnicodeString& AText)
{
  if (AText.find_first_of(u"\\{}") == UnicodeString::npos) return AText;
  UnicodeString text = AText;
  for (size_t at = text.find(u"\\S"); at != UnicodeString::npos; at = text.find(u"\\S", at + 3)) {
    // The character shown before the stack: braces and codes that end in ";" ("{\H1x;\S1#2;}") show none.
    size_t before = at;
    while (before > 0) {
      if (text[before - 1] == u'{') {
        --before;
        continue;
      }
      const size_t code = text[before - 1] == u';' ? text.rfind(u'\\', before - 1) : UnicodeString::npos;
      if (code == UnicodeString::npos || code + 2 > before - 1 || !IsAsciiLetter(text[code + 1])) break;
      before = code;
    }
    if (before > 0 && IsDigitChar(text[before - 1])) text.insert(at++, u" ");
  }
  return MTextSingleLine(text);
}

std::vector<UnicodeString> GeneratedDimensionWarnings(const TkvDXFConverter& ADocument)
{
  // Each dimension once, wherever it stands (model space, the blocks).
  std::unordered_set<const TkvDXFDimension*> tolerances, alternate;
  const auto collect = [&](const TkvDXFEntity* AContainer) {
    for (int i = 0; AContainer && i < AContainer->GetCount(); ++i) {
      const TkvDXFEntity* entity = AContainer->GetEntity(i);
      if (entity->GetEntType() != ceDimension) continue;
      const auto* dimension = static_cast<const TkvDXFDimension*>(entity);
      if ((dimension->GetUndrawnParts() & DimUndrawnTolerances) != 0) tolerances.insert(dimension);
      if ((dimension->GetUndrawnParts() & DimUndrawnAlternate) != 0) alternate.insert(dimension);
    }
  };
  collect(ADocument.GetSection(csEntities));
  if (const TkvDXFEntity* blocks = ADocument.GetSection(csBlocks))
    for (int i = 0; i < blocks->GetCount(); ++i) collect(blocks->GetEntity(i));
  if (tolerances.empty() && alternate.empty()) return {};
  const auto count = [](size_t ACount, const UnicodeString& AWhat) {
    return AWhat + u" of " + IntToStr(static_cast<int64_t>(ACount)) +
           (ACount == 1 ? u" dimension" : u" dimensions");
  };
  UnicodeString parts;
  if (!tolerances.empty()) parts = count(tolerances.size(), u"the tolerances or limits");
  if (!alternate.empty()) parts += (parts.empty() ? u"" : u" and ") + count(alternate.size(), u"the alternate units");
  return {u"the blocks made for dimensions the drawing gave without one leave out what their styles ask for: " + parts};
}
