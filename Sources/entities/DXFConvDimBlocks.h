// The generated blocks of linear and aligned dimensions: a dimension without a block, or with a block the library
// generated earlier ("*kvDim" and a number), gets a block that draws it: two definition points on the layer
// "DEFPOINTS", the extension lines L0 (at LinDefPoint2) and L1 (at LinDefPoint1), the dimension line halves L2 and L3,
// the measurement text, two arrow inserts and, when the text is not placed by the user, two end strokes (inserts of
// "kvCLOSEDFILEDLINE", DXFConvArrows.h). Text that does not fit between the extension lines goes outside with a
// leader line (and a landing line); DIMTAD lifts it off the dimension line.
//
// Only flags 0, 1, 128 and 129 are generated (rotated or aligned, with or without a user text position); every other
// dimension, and every dimension whose block was read with a name not containing "kvDim", keeps its block.
//
// The order of the block: the two points, the leader and landing lines when the text went outside, L0, L1, L2, L3,
// the text, the two arrows, the two end strokes.
//
// What the generator decides on its own (each is pinned by a test):
// - Directions are atan2 angles in [0, 360) degrees (DirectionAngle, document/kvLines.h). The fit mode's angle rule
//   tests the direction of the dimension line from L0's end to L1's end against its degree ranges.
// - Aligned text beside the dimension line (flags 129, the definition point on LinDefPoint2, the middle point beyond
//   the ends of the dimension line): the dimension line moves parallel to itself, along the extension lines and away
//   from the measured points, by the text width in X (and the extension lines' slope times that in Y), so that the
//   text stands beside it; no move for extension lines shorter than 1e-6 or spanning at most 0.2 in X.
// - DIMTAD 1 puts the text above the dimension line as the drawing is viewed (left of a vertical line), DIMTAD 2 on
//   the side away from the measured points. With the text outside on a leader, the text moves off the leader's end
//   in Y by its largest corner distance plus the gap: up for DIMTAD 1, away from the measured points for DIMTAD 2;
//   the leader itself stays as it is (the text starts beyond its end, so the two stay clear).
// - Flags 0 with the middle point off the measured line: the dimension's own LinDefPoint2 becomes the foot of
//   LinDefPoint1 on the line from the definition point through the middle point (also when that line is vertical).
//   This is a normalisation of a degenerate input: the changed point is what the writers then write.
// - The measurement text is formatted without any locale: "," is the decimal separator of generated dimensions.
// - A turned text (its own rotation, or the alignment rule when DIMTIH is off, with or without DIMTOH) turns about
//   the middle of its frame, and the generator keeps its working point unturned, so that placing the text again
//   never turns it twice: the text stays centred on the dimension line.
// - Text placed by the user off the dimension line (flags 128 or 129, the middle point between the extension lines)
//   keeps the arrows inside and the dimension line unbroken: without a crossing there is nothing to break it at, and
//   halves shrunk to points (or the arrows outside) would leave the dimension without its line.
// - Text outside to the left of its leader ends a gap before the leader's end, on a short leader as on a landing
//   line, instead of starting there over its own leader and the dimension line. Text outside is horizontal unless
//   the dimension has a rotation of its own.
//
// The header's point display mode is left as it is: the definition points are on "DEFPOINTS" before their
// after-load step, and points on that layer build no display shape in any mode.
#pragma once

#include "foundation/kvConsts.h"

class TkvDXFBlock;
class TkvDXFConverter;
class TkvDXFDimension;

// True when the dimension has no block, or when the name of its block (or of the placeholder in its place) contains
// "kvDim".
bool IsGeneratedDimBlock(const TkvDXFDimension* ADimension);

// A new generated block name: "*kvDim" followed by the document's added-dimensions counter in decimal. The counter is
// increased after each try; names a block of the document already has are skipped. (Not the DXF writer's routine
// that adjusts block names for writing.)
UnicodeString NewGeneratedDimBlockName(TkvDXFConverter* AConverter);

// The measurement text of AValue (already multiplied by DIMLFAC): fixed-point with ADecimals digits after ","
// (0 .. 18), at most 7 significant digits; a value with more integer digits comes out in exponent form. The value is
// first taken to 15 significant digits, as drawings show measurements, and then rounded half away from zero: 10.005
// with 2 decimals gives "10,01".
UnicodeString DimMeasurementText(double AValue, int ADecimals);

// The text rotation given by the alignment rule: 0 for an alignment of 0 or less; for a dimension line at AAngle
// degrees, 90 < a < 180 gives a + 180, 180 <= a <= 270 gives a - 180, any other angle is kept.
double DimTextAlignRotation(int AAlign, double AAngle);

// The fit mode of text and arrows for flags below 129: 1 both inside, 2 arrows inside and text outside, 3 text inside
// and arrows outside, 4 both outside. ALength is the dimension line's length, AArrow the arrow size, AGap the text
// gap, AWidth the length of the dimension line inside the text's frame, ADirection the direction angle of the line in
// degrees [0, 360).
int DimFitMode(double ALength, double AArrow, double AGap, double AWidth, double ADirection);

// Fills the dimension's generated block (see the top of the file); nothing for a dimension that keeps its block, or
// whose middle point equals its definition point. Called from the dimension's after-load step.
void GenerateDimensionBlock(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter);

// A new empty anonymous block added to BLOCKS and made the dimension's block: named AName when that is not empty and
// no block has it, else a new generated name. Nil when none can be made.
TkvDXFBlock* AddDimensionBlock(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter, UnicodeString AName);
