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
// - The measurement text: the text override with "<>" standing for the measured value, a single space for none;
//   values with DIMDEC decimals after "," (DimMeasurementText), radii after "R", diameters after "%%c", angles in
//   whole degrees after "%%d"; DIMLFAC scales lengths.
// - Radius and diameter text outside the circle stands beside a leader from the arc point with a landing line of one
//   arrow size; by default two arrow sizes beyond the arc point.
// - Ordinate leaders jog over two arrow sizes where their end lies off the feature's line.
//
// A dimension whose definition points give nothing to draw (a line of no direction, parallel angular lines) keeps a
// block holding its definition points only.
#pragma once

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

// The measurement text of AValue (already multiplied by DIMLFAC): fixed-point with ADecimals digits after ","
// (0 .. 18), at most 7 significant digits; a value with more integer digits comes out in exponent form. The value is
// first taken to 15 significant digits, as drawings show measurements, and then rounded half away from zero: 10.005
// with 2 decimals gives "10,01".
UnicodeString DimMeasurementText(double AValue, int ADecimals);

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
