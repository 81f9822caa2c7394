// Conversions between the colour forms of the library (TkvColorCAD and 32-bit platform colour values, red in the
// low byte, with the special codes of kvConsts.h) and between line-weight millimetres and the codes files carry.
//
// Routines that take a palette use the standard palette when none (nullptr) is given.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"

// 256 colour values indexed by DXF colour number.
using TkvColorPalette = std::array<TColor, 256>;

// ---------------------------------------------------------------------------------------------------------------
// Index and RGB colours.

// A negative index gives itself (as a value); 0 the by-block code, 7 the index-7 code, 256 and above the by-layer
// code; 1..6 and 8..255 the palette entry.
TColor ACIToColor(int32_t Index, const TkvColorPalette* Palette = nullptr);

// The special codes give 7, 256 and 0; any other value the index of the palette entry nearest in red, green and
// blue (squared distance, the first of equals winning). With SkipBlack, entry 0 is passed over when it is black.
int32_t NearestPaletteIndex(TColor Value, bool SkipBlack = false, const TkvColorPalette* Palette = nullptr);

// The index of the palette entry nearest to Value in red, green and blue among the entries AFirst..255 (squared
// distance, the first of equals winning); the special codes are taken as values.
int32_t NearestColorIndex(TColor Value, int32_t AFirst, const TkvColorPalette* Palette = nullptr);

// The index colour a writer gives a colour: an index colour its number; an RGB colour the index the file gave beside
// it (Index), else the nearest palette entry from 1 to 255 (0 and 256 are by block and by layer, not colours: black
// gives 18, never 0); an RGB colour holding a special code the index of that code (7, 256, 0).
int32_t ColorCADToIndex(const TkvColorCAD& C, const TkvColorPalette* Palette = nullptr);
int32_t ColorCADToACI(const TkvColorCAD& C);

// An RGB colour that is a true colour: not one of the special codes an RGB colour may carry (index 7, by layer, by
// block), which every version holds as the index they stand for.
bool IsTrueColor(const TkvColorCAD& C);

// An RGB colour gives its value; an index colour ACIToColor of its number.
TColor ColorCADToColor(const TkvColorCAD& C, const TkvColorPalette* Palette = nullptr);

// The special codes give index colours 7, 256 and 0. Any other value gives the index colour of its nearest standard
// palette index when the given palette holds exactly that value there, else the RGB colour of the value. Black never
// becomes index 0, which means "by block": it stays an RGB colour. The album name of the result is empty.
TkvColorCAD ColorValueToColorCAD(TColor Value, const TkvColorPalette* Palette = nullptr);

// As ColorValueToColorCAD with the standard palette, except that white (0xFFFFFF) stays the RGB colour white rather
// than index 7, which shows black on a light background.
TkvColorCAD ColorToColorCAD(TColor Value);

// Sets the kind and the number or value of C (no index beside it); its album name stays as it was.
void ColorCADOf(TkvColorCAD& C, TkvActiveColor Active, uint32_t Color);
// A colour of that kind and number or value, without album name.
TkvColorCAD ColorCADOf(TkvActiveColor Active, uint32_t Color);

// Same kind and same number or value; album names are not compared.
bool IsSameColorCAD(const TkvColorCAD& A, const TkvColorCAD& B);

// Colours of one kind match when their numbers or values are equal; an index colour matches an RGB colour when the
// palette entry of the index equals the RGB value (an index outside 0..255 matches no RGB colour).
bool ColorCADMatches(const TkvColorCAD& A, const TkvColorCAD& B, const TkvColorPalette* Palette = nullptr);

// ---------------------------------------------------------------------------------------------------------------
// Colour values.

// Exchanges the low and the third byte of a 24-bit colour; the top byte becomes 0.
TColor SwapRedBlue(TColor Value);
TColor PackRGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A);
void SplitRGB(TColor Value, uint8_t& R, uint8_t& G, uint8_t& B);
// Levels 0..255: red = 255 - C - K, green = 255 - M - K, blue = 255 - Y - K, each kept within 0..255.
TColor CMYKToColor(int32_t C, int32_t M, int32_t Y, int32_t K);
// The grey of level Round((0.2126 R + 0.7152 G + 0.0722 B) * 0.7); black (0) gives white.
TColor ColorToGray(TColor Value);

namespace gfx {
class Graphic;
}
// For a PNG picture its single transparent colour (the file's tRNS colour; Default when it has none), with
// Transparent telling whether the picture is drawn transparent (its own flag, or a tRNS colour); for anything else
// Default, with Transparent left as it was.
TColor GetPngTransparentColor(const gfx::Graphic* Graphic, bool& Transparent, TColor Default);

// ---------------------------------------------------------------------------------------------------------------
// Text forms of colours (the XML values of the library).

// Prefix and the colour in upper-case hexadecimal with red as the high byte (RRGGBB), without leading zeros; a top
// byte (a special code) comes first (1FFFFFFF), so that TextToColorValue gives the same colour back.
UnicodeString ColorToHexText(TColor Value, std::u16string_view Prefix);

// "<kind>;<number or $RRGGBB>;<album name>": kind 0 for an index colour, 1 for an RGB colour.
UnicodeString ColorCADToText(const TkvColorCAD& C);

// "(r,g,b)" with decimal bytes (missing or unreadable items are 0), or an integer in RRGGBB order: "$" introduces
// hexadecimal, and a leading Marker stands for "$". Unreadable text gives 0. The result has red in the low byte.
TColor TextToColorValue(std::u16string_view Text, char16_t Marker);

// Reads the form ColorCADToText writes. Fewer than two fields give the index colour 256 (by layer). A first field of
// 1 or more means RGB (the second field read by TextToColorValue with marker '#'), otherwise an index colour (the
// second field as a number, 256 when unreadable). A first field that is not an integer raises EConvertError.
TkvColorCAD TextToColorCAD(std::u16string_view Text);

// ---------------------------------------------------------------------------------------------------------------
// Line weights (millimetres in the model, hundredths of a millimetre in files; -1, -2, -3 by layer, by block,
// default).

// -3..-1 give themselves; a code of LineWeightCodes gives Code / 100; any other code answers false and leaves MM.
bool LineWeightCodeToMM(int32_t Code, double& MM);

// A weight of 0 or less gives Round(MM) (saturated to 32 bits); a positive one the largest code not above
// Round(MM * 100), at most 211. NaN gives the default, -3.
int32_t LineWeightMMToCode(double MM);

// The position (0..23) in LineWeightCodes of LineWeightMMToCode(MM) for a weight of 0 (0.00 mm, position 0) or
// more; below 0 29 (by layer and anything unknown), 30 (by block) or 31 (default), by abs(Round(MM)). NaN gives 31.
int32_t LineWeightMMToIndex(double MM);

// The line weight of a stored index 0..31 (DWG files and the round-trip data of older releases keep weights so: the
// positions of LineWeightCodes, then 29 by layer, 30 by block, 31 default) in millimetres; any other index gives -1.
double LineWeightByIndex(int AIndex);
// A weight stored in hundredths of a millimetre: above zero in millimetres, zero and below unchanged.
double LineWeightOfCode(int ACode);
// The colour of a 32-bit colour value of a DWG file: method byte 0xC1 index 0 (by block), 0xC2 the RGB colour of the
// low 24 bits with red and blue exchanged, 0xC3 the index colour of the low 24 bits (an index above 256, which no
// colour has, as 256), any other index 256 (by layer).
TkvColorCAD ColorOfDwgColorValue(uint32_t AValue);
