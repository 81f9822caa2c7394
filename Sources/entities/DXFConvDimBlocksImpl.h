// The working state of one generation of a dimension block (DXFConvDimBlocks.h), shared by the two sources of the
// generator: DXFConvDimBlocks.cpp (gating, name, definition points, measurement text, lines, crossings, fit mode) and
// DXFConvDimBlocksFit.cpp (what the fit mode decides: line properties, shaping per mode, text outside, text above,
// arrows and end strokes, the extension rule). Not part of the library's interface.
#pragma once

#include "document/DXFConv.h"
#include "entities/DXFConvDimensions.h"
#include "text/DXFConvText.h"

namespace dimblocks {

// The lines by role: L0 the extension line at LinDefPoint2, L1 at LinDefPoint1, L2 the dimension line half at L0's
// end, L3 the half at L1's end. "Start" is a line's Point, "end" its Point1.
enum TLineRole { L0, L1, L2, L3 };

struct TSegment {
  TFPoint Start{};
  TFPoint End{};
};

// The point of the line through A and B nearest to P, Z 0; A (Z 0) when A and B coincide in XY.
TFPoint FootOnLine(const TFPoint& P, const TFPoint& A, const TFPoint& B);
// The direction of B - A in degrees, [0, 360).
double DirectionDegrees(const TFPoint& A, const TFPoint& B);

class TGenerator {
public:
  TGenerator(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter);
  ~TGenerator();
  TGenerator(const TGenerator&) = delete;
  TGenerator& operator=(const TGenerator&) = delete;

  void Run();

private:
  // --- DXFConvDimBlocks.cpp ---
  bool PrepareBlock();
  void AddDefinitionPoints();
  void CreateText();
  UnicodeString MeasurementText(double AValue) const;
  void PlaceText();
  void BuildLines();
  void RegularLines();
  void Aligned129OnDefPoint();
  void Rotated0OnDefPoint();
  void PlaceTextOnLine();
  void FindCrossings();
  int FitMode() const;
  void FinishLines();

  // --- DXFConvDimBlocksFit.cpp ---
  void ApplyFitMode(int AMode);
  void ApplyLineProperties();
  void PlaceTextOutside(bool AShort);
  void ApplyTextAbove(int AMode);
  void TextAboveOnLine(int AMode);
  void TextAboveLeader();
  void InsertArrows();
  void ApplyExtensionRule(int AFirst, int ALast, const TSegment& AReference);
  void ShiftBesideText();
  TkvDXFLine* NewLeaderLine(const TFPoint& AStart);
  void AddLeaderLine(TObjectPtr<TkvDXFLine>& ALine, bool AVisible);
  // The largest distance of the text quad's corners from the line through A and B.
  double LargestCornerDistance(const TFPoint& A, const TFPoint& B) const;

  TkvDXFDimension* D;
  TkvDXFConverter* Doc;
  TkvDXFBlock* Block = nullptr;
  int32_t Flags = 0;

  // DIMGAP (absolute), DIMASZ, DIMEXO, DIMEXE.
  double g = 0, a = 0, o = 0, e = 0;
  int Align = 1;

  TSegment L[4];
  TObjectPtr<TkvDXFLine> Lines[4];
  TObjectPtr<TkvDXFText> T;
  TFPoint PT{};
  double w = 0, h = 0;
  // The text quad: A top-left, B top-right, C bottom-right, Dq bottom-left.
  TFPoint A{}, B{}, C{}, Dq{};
  double ThetaD = 0;

  TFPoint I1{}, I2{};
  int n = 0;
  int c = 0;
  double W = 0;
  double Ell = 0;
  bool ArrowsOutside = false;

  // Set by PlaceTextOutside: the leader line's points and whether a landing line of some length was made.
  bool HasLeader = false;
  TSegment Leader;
  bool HasLanding = false;
};

}  // namespace dimblocks
