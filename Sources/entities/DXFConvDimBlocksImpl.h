// The working state of one generation of a dimension block (DXFConvDimBlocks.h), shared by its two sources:
// DXFConvDimBlocks.cpp (the values taken from the style, the pieces every kind is made of: lines, arcs, arrows, the
// text, definition points; and the linear and aligned kinds) and DXFConvDimBlocksFit.cpp (radius, diameter, angular
// and ordinate dimensions). Not part of the library's interface.
#pragma once

#include <cmath>

#include "document/DXFConv.h"
#include "entities/DXFConvDimBlocks.h"
#include "entities/DXFConvDimensions.h"
#include "text/DXFConvText.h"

namespace dimblocks {

// Lengths below this are taken as none.
inline constexpr double Eps = 1e-9;

inline bool Finite(const TFPoint& P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

// A 2D vector helper over TFPoint (Z is 0 throughout the block: the dimension's points are taken in its plane).
TFPoint V2(double X, double Y);
TFPoint Add(const TFPoint& A, const TFPoint& B);
TFPoint Sub(const TFPoint& A, const TFPoint& B);
TFPoint Mul(const TFPoint& A, double K);
double Dot(const TFPoint& A, const TFPoint& B);
double Len(const TFPoint& A);
// The unit vector of A; AFallback when A is shorter than 1e-12.
TFPoint Unit(const TFPoint& A, const TFPoint& AFallback);
// A turned by 90 degrees counter-clockwise.
TFPoint Perp(const TFPoint& A);
// The unit vector at ADegrees.
TFPoint AtAngle(double ADegrees);
// The direction of A in degrees, [0, 360).
double AngleOf(const TFPoint& A);
// The crossing of the line through P with direction U and the line through Q with direction V; false when they are
// parallel.
bool CrossLines(const TFPoint& P, const TFPoint& U, const TFPoint& Q, const TFPoint& V, TFPoint& AOut);

// The text of one dimension, measured before it is placed.
struct TTextPiece {
  UnicodeString Text;
  double Width = 0;   // along its own direction
  double Height = 0;  // across it
  bool Empty = true;
};

class TGenerator {
public:
  TGenerator(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter, TkvDXFBlock* ABlock);
  TGenerator(const TGenerator&) = delete;
  TGenerator& operator=(const TGenerator&) = delete;

  // Fills the block; false when the dimension's kind or points give nothing to draw (the block then holds the
  // definition points only).
  bool Run();
  // What the block leaves out of what the style asks for (DimUndrawnTolerances, DimUndrawnAlternate): none when the
  // dimension shows no measurement.
  uint8_t Undrawn() const;

private:
  // --- DXFConvDimBlocks.cpp ---
  void TakeStyle();
  // The pieces, each announced, given its colour, line weight and visibility, loaded and added to the block.
  void AddLine(const TFPoint& P, const TFPoint& Q, bool AExtension, bool AVisible = true);
  void AddArc(const TFPoint& ACentre, double ARadius, double AStart, double AEnd, bool AVisible = true);
  // An arrow with its tip at ATip pointing along ADirection (degrees); AWhich 1 or 2 picks the style's arrow.
  void AddArrow(const TFPoint& ATip, double ADirection, int AWhich, bool AVisible = true);
  // How much of a line ending at an arrow tip the arrow covers (the arrow size for closed heads, else 0).
  double ArrowCut(int AWhich) const;
  void AddDefinitionPoint(const TFPoint& P);
  // The measurement text of AValue: the text override (its "<>" standing for the measurement), or the value.
  TTextPiece MeasureText(const UnicodeString& AMeasured);
  // The text of a length (DimLinearText with the dimension's format); APrefix the kind's own ("R", "%%c").
  UnicodeString LinearValue(double AValue, const UnicodeString& APrefix = {}) const;
  void AddText(const TTextPiece& APiece, const TFPoint& AMiddle, double ARotation);
  // Where the user put the text: its middle, from the middle point and the attachment point it stands for.
  TFPoint UserMiddle(const TTextPiece& APiece, double ARotation) const;
  // The text's reading rotation along a line at ADegrees: turned by half a turn so that it never reads downwards or
  // right to left.
  static double ReadingAngle(double ADegrees);
  // The rotation of text along a line at ADegrees: the dimension's own text rotation when it has one, horizontal
  // when AHorizontal, else the reading angle.
  double TextAngle(double ADegrees, bool AHorizontal) const;
  // The half length of the text's frame (gap included) along the unit direction U, for text at ARotation.
  double HalfAlong(const TTextPiece& APiece, double ARotation, const TFPoint& U) const;
  // A line from P to Q broken around text centred at AMiddle on it (when AText): two pieces.
  void AddBrokenLine(const TFPoint& P, const TFPoint& Q, bool ABreak, const TFPoint& AMiddle, double AHalf,
                     bool AVisibleFirst, bool AVisibleSecond);

  bool Linear();

  // --- DXFConvDimBlocksFit.cpp ---
  bool Radial(bool ADiameter);
  bool Angular(bool AThreePoint);
  bool Ordinate();
  // Text beside a leader from ATip (an arrow on a radius or diameter): the leader, its landing line and the text.
  void LeaderText(const TFPoint& ATip, const TFPoint& ACentre, const TTextPiece& APiece, const TFPoint& AMiddle);
  // The angular text and arc: the arc from AStart to AEnd degrees around ACentre, the text on or beside it.
  void ArcWithText(const TFPoint& ACentre, double ARadius, double AStart, double AEnd, const TTextPiece& APiece);

  TkvDXFDimension* D;
  TkvDXFConverter* Doc;
  TkvDXFBlock* Block;
  // Where the variables are read: the dimension's override set, or its style.
  TkvDXFDimensionStyle* S = nullptr;
  // How the measurement is written.
  TkvDimTextFormat Format;
  // The block shows the measurement (the text is not a text override without "<>").
  bool Measured = false;

  // DIMSCALE applied: arrow size, extension offset and extension, gap, text height.
  double Asz = 0, Exo = 0, Exe = 0, Gap = 0, TextH = 0;
  int Tad = 0;
  bool Tih = false, Toh = false;
  int Tix = 0;
  bool UserText = false;
};

}  // namespace dimblocks
