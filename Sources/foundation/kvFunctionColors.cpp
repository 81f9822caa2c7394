/*
 * Converts colours between palette indices, 32-bit values, TkvColorCAD records and text, and line
 * weights between millimetres, codes and list positions. Routines that look for an index answer
 * the special codes first and only then search by distance in NearestColorIndex, because that
 * search reads just the low 24 bits and would take a code for an ordinary colour. ColorCADToText
 * and TextToColorCAD are a pair, so a change to the text form has to be made in both.
 * LineWeightMMToIndex and LineWeightByIndex likewise share the positions 29 to 31 for the weights
 * that are not in LineWeightCodes.
 */
#include "foundation/kvFunctionColors.h"

#include "platform/gfx/RasterGraphic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const TkvColorPalette& PaletteOrStandard(const TkvColorPalette* Palette)
{
  return Palette ? *Palette : StandardPalette;
}

unsigned RedOf(TColor v) { return v & 0xFF; }
unsigned GreenOf(TColor v) { return (v >> 8) & 0xFF; }
unsigned BlueOf(TColor v) { return (v >> 16) & 0xFF; }

// Keeps empty parts, so n delimiters give n + 1 parts: "0;7;" gives "0", "7" and an empty part,
// and an empty text gives one empty part. The parts are views into text and must not outlive it.
std::vector<std::u16string_view> SplitText(std::u16string_view text, char16_t delimiter)
{
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(delimiter, start);
    if (end == std::u16string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void AppendDecimal(UnicodeString& out, uint64_t value)
{
  // The largest 64-bit value has 20 digits, so the buffer cannot run out. to_chars writes no
  // closing zero, hence the append by range.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Index and RGB colours.

TColor ACIToColor(int32_t Index, const TkvColorPalette* Palette)
{
  // The tests before the lookup leave only 1..6 and 8..255 for the array, which does not check its
  // index. Entries 0 and 7 of a palette are therefore never returned here.
  if (Index < 0) return static_cast<TColor>(Index);
  if (Index == 0) return clByBlockCode;
  if (Index == 7) return clIndex7Code;
  if (Index >= 256) return clByLayerCode;
  return PaletteOrStandard(Palette)[Index];
}

int32_t NearestPaletteIndex(TColor Value, bool SkipBlack, const TkvColorPalette* Palette)
{
  if (Value == clIndex7Code) return 7;
  if (Value == clByLayerCode) return 256;
  if (Value == clByBlockCode) return 0;
  const TkvColorPalette& p = PaletteOrStandard(Palette);
  // The search starts at 1 only when entry 0 of the palette in use is exactly 0; with any other
  // entry 0 SkipBlack has no effect.
  return NearestColorIndex(Value, SkipBlack && p[0] == 0 ? 1 : 0, Palette);
}

int32_t NearestColorIndex(TColor Value, int32_t AFirst, const TkvColorPalette* Palette)
{
  const TkvColorPalette& p = PaletteOrStandard(Palette);
  const int r = RedOf(Value), g = GreenOf(Value), b = BlueOf(Value);
  // Stays -1 only when AFirst is above 255 and the loop has nothing to look at.
  int32_t best = -1;
  // The largest possible distance is 3 * 255 * 255 = 195075, so int is wide enough and the first
  // entry looked at always replaces this start value.
  int bestDistance = std::numeric_limits<int>::max();
  for (int32_t i = std::max(AFirst, 0); i < 256; ++i) {
    const int dr = r - int(RedOf(p[i])), dg = g - int(GreenOf(p[i])), db = b - int(BlueOf(p[i]));
    const int distance = dr * dr + dg * dg + db * db;
    // Strictly less, so that the lowest index wins among equally near entries.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

int32_t ColorCADToIndex(const TkvColorCAD& C, const TkvColorPalette* Palette)
{
  // The number is passed on unchecked; a stored 4294967295 comes out as -1.
  if (C.Active != acRGBColor) return static_cast<int32_t>(C.Color);
  if (C.Color == clIndex7Code) return 7;
  if (C.Color == clByLayerCode) return 256;
  if (C.Color == clByBlockCode) return 0;
  // An Index of 0 means that no index came with the value, as ColorCADOf sets it. A given index
  // wins over the search, whatever Palette holds.
  if (C.Index >= 1) return C.Index;
  // 0 and 256 mean by block and by layer: they are no colours a true colour could stand for.
  return NearestColorIndex(C.Color, 1, Palette);
}

bool IsTrueColor(const TkvColorCAD& C)
{
  return C.Active == acRGBColor && C.Color != clIndex7Code && C.Color != clByLayerCode && C.Color != clByBlockCode;
}

int32_t ColorCADToACI(const TkvColorCAD& C) { return ColorCADToIndex(C, nullptr); }

TColor ColorCADToColor(const TkvColorCAD& C, const TkvColorPalette* Palette)
{
  // Special codes held by an RGB colour pass through unchanged.
  if (C.Active == acRGBColor) return C.Color;
  return ACIToColor(static_cast<int32_t>(C.Color), Palette);
}

TkvColorCAD ColorValueToColorCAD(TColor Value, const TkvColorPalette* Palette)
{
  if (Value == clIndex7Code) return ColorCADOf(acIndexColor, 7);
  if (Value == clByLayerCode) return ColorCADOf(acIndexColor, 256);
  if (Value == clByBlockCode) return ColorCADOf(acIndexColor, 0);
  // The search runs in the standard palette and the hit is then checked in the given one. A
  // palette that holds the value only at another index therefore gives an RGB colour.
  const int32_t i = NearestPaletteIndex(Value, false, nullptr);
  // Entry 0 stands for "by block", which has its own code: a black value stays an RGB colour.
  if (i > 0 && PaletteOrStandard(Palette)[i] == Value) return ColorCADOf(acIndexColor, static_cast<uint32_t>(i));
  return ColorCADOf(acRGBColor, Value);
}

TkvColorCAD ColorToColorCAD(TColor Value)
{
  if (Value == 0xFFFFFF) return ColorCADOf(acRGBColor, 0xFFFFFF);
  return ColorValueToColorCAD(Value, nullptr);
}

void ColorCADOf(TkvColorCAD& C, TkvActiveColor Active, uint32_t Color)
{
  C.Active = Active;
  C.Color = Color;
  C.Index = 0;  // the index a file gave belongs to the value it gave it with
}

TkvColorCAD ColorCADOf(TkvActiveColor Active, uint32_t Color) { return {Active, Color, {}}; }

bool IsSameColorCAD(const TkvColorCAD& A, const TkvColorCAD& B)
{
  return A.Active == B.Active && A.Color == B.Color;
}

bool ColorCADMatches(const TkvColorCAD& A, const TkvColorCAD& B, const TkvColorPalette* Palette)
{
  if (A.Active == B.Active) return A.Color == B.Color;
  // The kinds differ from here on, so sorting the two sides by kind makes the answer independent
  // of the argument order.
  const TkvColorCAD& index = A.Active == acIndexColor ? A : B;
  const TkvColorCAD& rgb = A.Active == acIndexColor ? B : A;
  // The range test has to come before the lookup. The entry is compared as the palette holds it,
  // without the special codes ACIToColor gives for 0 and 7.
  return index.Color <= 255 && PaletteOrStandard(Palette)[index.Color] == rgb.Color;
}

// ---------------------------------------------------------------------------------------------------------------
// Colour values.

TColor SwapRedBlue(TColor Value) { return (RedOf(Value) << 16) | (Value & 0xFF00) | BlueOf(Value); }

TColor PackRGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A)
{
  // Each byte is widened to TColor before the shift; a plain uint8_t would become a signed int,
  // and a high alpha would be shifted into its sign bit.
  return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16) | (TColor(A) << 24);
}

void SplitRGB(TColor Value, uint8_t& R, uint8_t& G, uint8_t& B)
{
  R = static_cast<uint8_t>(RedOf(Value));
  G = static_cast<uint8_t>(GreenOf(Value));
  B = static_cast<uint8_t>(BlueOf(Value));
}

TColor CMYKToColor(int32_t C, int32_t M, int32_t Y, int32_t K)
{
  // In 64 bits, and kept within a byte so that levels outside 0..255 cannot spill into the next channel.
  const auto level = [K](int32_t v) -> uint8_t {
    // C = 100 with K = 50 gives 105; C = 200 with K = 100 gives -45, which becomes 0.
    const int64_t l = int64_t(255) - v - K;
    return static_cast<uint8_t>(l < 0 ? 0 : (l > 255 ? 255 : l));
  };
  return PackRGBA(level(C), level(M), level(Y), 0);
}

TColor ColorToGray(TColor Value)
{
  if (Value == 0) return 0xFFFFFF;
  const double luminance = 0.2126 * RedOf(Value) + 0.7152 * GreenOf(Value) + 0.0722 * BlueOf(Value);
  // The weights add up to 1, so the level is at most about 178 and fits a byte. Pure red gives
  // 0.2126 * 255 * 0.7 = 37.9, so 38.
  const auto level = static_cast<uint8_t>(Round(luminance * 0.7));
  return PackRGBA(level, level, level, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Text forms.

UnicodeString ColorToHexText(TColor Value, std::u16string_view Prefix)
{
  // Eight hexadecimal digits at most. Red, 0x0000FF, is turned into FF0000 and written in full,
  // while blue, 0xFF0000, becomes 0000FF and is written as "FF".
  char buf[16];
  // The top byte (the special codes some colours carry, clIndex7Code) stays in front, so that the text reads back.
  const auto res = std::to_chars(buf, buf + sizeof buf, (Value & 0xFF000000u) | SwapRedBlue(Value), 16);
  UnicodeString out(Prefix);
  for (const char* p = buf; p != res.ptr; ++p) out.push_back(static_cast<char16_t>(*p >= 'a' ? *p - 'a' + 'A' : *p));
  return out;
}

// Pure red without an album name gives "1;$FF0000;" and index 7 gives "0;7;". The second ';' is
// written even when the name is empty.
UnicodeString ColorCADToText(const TkvColorCAD& C)
{
  UnicodeString out;
  if (C.Active == acRGBColor) {
    out = u"1;";
    out += ColorToHexText(C.Color, u"$");
  } else {
    out = u"0;";
    AppendDecimal(out, C.Color);
  }
  out += u';';
  out += C.AlbumString;
  return out;
}

TColor TextToColorValue(std::u16string_view Text, char16_t Marker)
{
  if (!Text.empty() && Text.front() == u'(') {
    std::u16string_view inner = Text.substr(1);
    // Without a closing bracket find gives npos, and substr then takes the whole rest.
    inner = inner.substr(0, inner.find(u')'));
    const std::vector<std::u16string_view> items = SplitText(inner, u',');
    uint8_t rgb[3] = {0, 0, 0};
    for (size_t i = 0; i < 3 && i < items.size(); ++i) rgb[i] = static_cast<uint8_t>(StrToIntDef(items[i], 0));
    return PackRGBA(rgb[0], rgb[1], rgb[2], 0);
  }
  UnicodeString text(Text);
  // Only the first character is exchanged, so a text that already starts with "$" is read as
  // hexadecimal too.
  if (!text.empty() && text.front() == Marker) text.front() = u'$';
  // With marker '#', "#FF8000" is read as 0xFF8000 and returned as 0x0080FF, which has red 255 in
  // the low byte.
  const auto v = static_cast<TColor>(StrToIntDef(text, 0));
  // The text is in RRGGBB order: exchange the low and the third byte, keeping the top byte.
  return (v & 0xFF00FF00u) | (RedOf(v) << 16) | BlueOf(v);
}

TkvColorCAD TextToColorCAD(std::u16string_view Text)
{
  TkvColorCAD result = ColorCADOf(acIndexColor, 256);
  const std::vector<std::u16string_view> parts = SplitText(Text, u';');
  if (parts.size() <= 1) return result;
  // Only this field is read by the raising StrToInt; the second field falls back to a default
  // instead.
  if (StrToInt(parts[0]) >= 1) {
    ColorCADOf(result, acRGBColor, TextToColorValue(parts[1], u'#'));
  } else {
    // The index is written unsigned ("-1" reads as 4294967295 and is written so): both forms read.
    const int64_t index = StrToInt64Def(parts[1], 256);
    // The range spans the signed and the unsigned 32-bit numbers: -1 is stored as 4294967295,
    // while 5000000000 fits neither and becomes 256.
    const bool fits = index >= std::numeric_limits<int32_t>::min() && index <= std::numeric_limits<uint32_t>::max();
    ColorCADOf(result, acIndexColor, fits ? static_cast<uint32_t>(index) : 256u);
  }
  // The name is set apart because ColorCADOf leaves AlbumString alone.
  if (parts.size() > 2) result.AlbumString = UnicodeString(parts[2]);
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Line weights.

bool LineWeightCodeToMM(int32_t Code, double& MM)
{
  // The negative codes are kept as they are and not divided by 100, so -1 stays -1.0 and cannot be
  // mistaken for a width.
  if (Code >= -3 && Code <= -1) {
    MM = Code;
    return true;
  }
  for (int c : LineWeightCodes) {
    if (c == Code) {
      MM = Code / 100.0;
      return true;
    }
  }
  return false;
}

int32_t LineWeightMMToCode(double MM)
{
  // NaN has to be caught first: it would fail the comparison below and reach Round.
  if (std::isnan(MM)) return static_cast<int32_t>(LineWeightDefault);
  if (MM <= 0) {
    const int64_t r = Round(MM);
    return r < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(r);
  }
  const int64_t c = Round(MM * 100);
  const int maxCode = LineWeightCodes[LineWeightCodesCount - 1];
  // Heavier weights are capped here: 5 mm is code 500 and gives 211.
  if (c >= maxCode) return maxCode;
  int32_t code = LineWeightCodes[0];
  // Relies on LineWeightCodes being in ascending order: the loop stops at the first code above c
  // and keeps the one before it.
  for (int w : LineWeightCodes) {
    if (w > c) break;
    code = w;
  }
  return code;
}

int32_t LineWeightMMToIndex(double MM)
{
  if (std::isnan(MM)) return 31;
  if (MM == 0) return 0;  // a weight of its own, 0.00 mm
  if (MM < 0) {
    // Small negative weights count as by layer as well: -0.3 rounds to 0 and takes the default
    // branch.
    switch (Round(MM)) {
      case -2: return 30;
      case -3: return 31;
      default: return 29;  // -1 (by layer) and anything unknown
    }
  }
  const int32_t code = LineWeightMMToCode(MM);
  for (int32_t i = 0; i < LineWeightCodesCount; ++i)
    if (LineWeightCodes[i] == code) return i;
  return 0;  // not reached: every positive weight gives a code of the list
}

// Unlike LineWeightCodeToMM it does not look the code up in LineWeightCodes, so any positive code
// is scaled.
double LineWeightOfCode(int ACode) { return ACode > 0 ? ACode * 0.01 : static_cast<double>(ACode); }

double LineWeightByIndex(int AIndex)
{
  if (AIndex < 0 || AIndex > 31) return -1.0;
  if (AIndex < LineWeightCodesCount) return LineWeightOfCode(LineWeightCodes[AIndex]);
  // Indices between the end of the list and 29 name no weight and are answered as by layer, just
  // like 29.
  return AIndex == 30 ? LineWeightByBlock : AIndex == 31 ? LineWeightDefault : LineWeightByLayer;
}

TkvColorCAD ColorOfDwgColorValue(uint32_t AValue)
{
  switch (AValue >> 24) {
    case 0xC1:
      return ColorCADOf(acIndexColor, 0);
    case 0xC2:
      // The mask takes the method byte off first: 0xC2FF0000 gives 0x0000FF, which is red.
      return ColorCADOf(acRGBColor, SwapRedBlue(AValue & 0xFFFFFF));
    case 0xC3:
      return ColorCADOf(acIndexColor, (AValue & 0xFFFFFF) <= 256 ? AValue & 0xFFFFFF : 256);
    default:
      return ColorCADOf(acIndexColor, 256);
  }
}

TColor GetPngTransparentColor(const gfx::Graphic* Graphic, bool& Transparent, TColor Default)
{
  // The cast also gives nullptr for a null Graphic, so no picture is treated like a picture of
  // another kind.
  const auto* png = dynamic_cast<const gfx::PngGraphic*>(Graphic);
  if (!png) return Default;
  const std::optional<TColor> color = png->transparentColor();
  Transparent = png->transparent() || color.has_value();
  return color.value_or(Default);
}
