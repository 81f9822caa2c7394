// The generated dimension blocks ("*kvDim" and a number, or the name a drawing gave a block it lacks): a dimension
// without its block, or with a block the library generated earlier, gets a block that draws it as the authoring
// programs draw the same dimension, for every kind (rotated, horizontal and vertical linear, aligned, angular of two
// lines and of three points, radius, diameter, ordinate), from its points, its rotation and oblique angle, and the
// variables of its style and its own overrides (DIMSCALE, DIMASZ, DIMEXO, DIMEXE, DIMGAP, DIMTXT or the text
// style's fixed height, DIMTAD, DIMTIH, DIMTOH, DIMTIX, DIMSE1/2, DIMSD1/2, the arrow kinds and user arrow blocks,
// DIMDEC, DIMLFAC, the colours and line weights).
//
// What a block holds, in this order: extension lines (linear and angular kinds, DIMEXO off the measured points and
// DIMEXE beyond the dimension line or arc), the dimension line (broken around the text that stands on it) or arc,
// the arrows (inserts of the arrow blocks, DXFConvArrows.h, scaled by the arrow size, tip on the extension line),
// the text (TEXT of middle-centre alignment at its middle point) and the definition points on "DEFPOINTS".
//
// What the generator decides on its own (each is pinned by a test):
// - Closed arrow heads (kinds 0 to 2) cover the end of the line: the dimension line stops an arrow size before the
//   tip, as the authoring program's blocks show.
// - Fit: text and arrows stay between the extension lines when both fit (the text's frame, DIMGAP on each side, and
//   two arrow sizes); else the text alone (arrows outside, with a stub of two arrow sizes), else the arrows alone
//   (text outside beyond the second extension line, the dimension line reaching it); DIMTIX keeps the text inside.
//   Text placed by the user (flag 128) stands at the middle point; the dimension line reaches it.
// - Text runs along the dimension line, turned to read from left or from below; DIMTIH (inside) and DIMTOH
//   (outside) make it horizontal; a text rotation of the dimension's own wins. DIMTAD 1 lifts text that runs along
//   the line above it (DIMGAP and half its height), DIMTAD 2 to the side away from the measured points; text across
//   the line breaks it.
// - The measurement text: the text override with "<>" standing for the measured value with its prefix and suffix, a
//   single space for none (an override's multi-line codes read, DimTextSingleLine); the value as the dimension's style and its overrides write it (TkvDimTextFormat below),
//   radii after "R" and diameters after "%%c" unless DIMPOST gives a prefix of its own, angles after their unit's
//   sign. Tolerances, limits and alternate units are not drawn (a load warning counts the dimensions that ask for
//   them, GeneratedDimensionWarnings).
// - Radius and diameter text outside the circle stands beside a leader from the arc point with a landing line of one
//   arrow size; by default two arrow sizes beyond the arc point.
// - Ordinate leaders jog over two arrow sizes where their end lies off the feature's line.
//
// A dimension whose definition points give nothing to draw (a line of no direction, parallel angular lines) keeps a
// block holding its definition points only.
#pragma once

#include <vector>

#include "foundation/kvConsts.h"

class TkvDXFBlock;
class TkvDXFConverter;
class TkvDXFDimension;

// True when the dimension has no block (none named, or a name the drawing lacks), or when the name of its block
// contains "kvDim".
bool IsGeneratedDimBlock(const TkvDXFDimension* ADimension);

// A new generated block name: "*kvDim" followed by the document's added-dimensions counter in decimal. The counter is
// increased after each try; names a block of the document already has are skipped. (Not the DXF writer's routine
// that adjusts block names for writing.)
UnicodeString NewGeneratedDimBlockName(TkvDXFConverter* AConverter);

// How the measurement of a dimension is written: the variables of its style, each as the dimension's own override
// ("DSTYLE" data) gives it, else its style, else the authoring program's default (DimTextFormatOf).
struct TkvDimTextFormat {
  // DIMLUNIT: 1 scientific, 2 decimal, 3 engineering (feet and decimal inches), 4 architectural (feet and inches
  // with fractions), 5 fractional; any other value (6, the system's format) decimal. A file of R13 or R14 gives
  // DIMUNIT in its place.
  int LinearUnit = 2;
  // DIMDEC: the decimals (0 .. 18), or for fractions the denominator 2^DIMDEC (2 .. 256).
  int Decimals = 4;
  // DIMZIN: 0 to 3 which zero feet and inches show (0 none of them, 1 both, 2 zero feet, 3 zero inches); 4 no
  // leading zero before the separator, 8 no trailing zeros after it.
  int Zeros = 0;
  // DIMDSEP.
  char16_t Separator = u'.';
  // DIMRND: lengths are rounded to a multiple of it (0: not).
  double Round = 0;
  // DIMLFAC: lengths are multiplied by its magnitude (0 counts as 1).
  double Factor = 1;
  // DIMPOST: "<>" stands for the value, the text before it a prefix; without "<>" the whole is a suffix.
  UnicodeString Post;
  // DIMAUNIT: 0 decimal degrees, 1 degrees, minutes and seconds, 2 gradians, 3 radians (any other as 0).
  int AngleUnit = 0;
  // DIMADEC (-1: DIMDEC).
  int AngleDecimals = 0;
  // DIMAZIN: 1 no leading zero, 2 no trailing zeros.
  int AngleZeros = 0;
  // What the style asks for that the generator does not draw: tolerances or limits (DIMTOL, DIMLIM), alternate
  // units (DIMALT).
  bool Tolerances = false;
  bool Alternate = false;
};

// The text format of ADimension. A variable neither the dimension's overrides nor its style give is at its default,
// as a style that leaves it out means, whatever the header holds and whether or not the file gave a block.
TkvDimTextFormat DimTextFormatOf(const TkvDXFDimension* ADimension);

// AValue with ADecimals digits after ASeparator (0 .. 18). The value is first taken to 13 significant digits (the
// noise of a drawing's coordinates left out), then rounded half away from zero: 10.005 with 2 decimals gives "10.01",
// 1.03249999999997 with 3 "1.033". AZeros as
// DIMZIN: 4 drops a leading zero (".5"), 8 trailing zeros ("0.5"); a value that comes out 0 with either is "0".
UnicodeString DimDecimalText(double AValue, int ADecimals, char16_t ASeparator, int AZeros);
// The text of a length AValue as it stands before DIMLFAC: scaled, rounded, in its unit, with DIMPOST. ADefaultPrefix
// ("R", "%%c") stands before it unless DIMPOST gives a prefix.
UnicodeString DimLinearText(double AValue, const TkvDimTextFormat& AFormat, const UnicodeString& ADefaultPrefix = {});
// The text of an angle of ADegrees in the angular unit, with its sign ("%%d", "g", "r") and DIMPOST.
UnicodeString DimAngularText(double ADegrees, const TkvDimTextFormat& AFormat);

// A dimension's text (its override, which the authoring programs read as a multi-line text) as a single-line text
// shows it: the codes read (MTextSingleLine), a stacked fraction after a whole number with a blank between them
// ("2\S1#2;" reads "2 1/2", as DimLinearText writes fractions). A text without codes is returned as it is.
UnicodeString DimTextSingleLine(const UnicodeString& AText);

// The load warning of the dimensions whose generated blocks leave out what their style asks for (tolerances or
// limits, alternate units), one for the whole drawing with their counts; none when there are none. Readers add it
// to the picture's load warnings after the read.
std::vector<UnicodeString> GeneratedDimensionWarnings(const TkvDXFConverter& ADocument);

// Fills the dimension's generated block (see the top of the file), made under a new name (or the name of the block
// the drawing lacks) when it has none; nothing for a dimension that keeps its block. Called from the dimension's
// after-load step.
void GenerateDimensionBlock(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter);

// Appends the entities that draw the dimension to ABlock (not loaded as a whole, nothing of the dimension changed):
// what GenerateDimensionBlock puts into the dimension's own block. False when the kind or the points give nothing
// to draw.
bool FillDimensionBlock(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter, TkvDXFBlock* ABlock);

// A new empty anonymous block added to BLOCKS and made the dimension's block: named AName when that is not empty and
// no block has it, else a new generated name. Nil when none can be made.
TkvDXFBlock* AddDimensionBlock(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter, UnicodeString AName);
