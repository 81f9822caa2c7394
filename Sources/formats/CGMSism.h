// Seismic traces of CGM files: GENERALIZED DRAWING PRIMITIVE -4 sets a trace display up, -5 carries one trace of
// samples. TkvSism keeps the set-up and draws each trace as flat entities into the block that was current when the
// set-up was read: a wiggle line (one TkvFlatPoly for all traces) and variable-area fills and colour bars (a
// TkvFlatHatch per polygon).
#pragma once

#include <cstdint>
#include <vector>

#include "formats/CGMState.h"

class TkvCGMPictureBuilder;
class TkvCGMReader;
class TkvDXFEntity;
class TkvFlatPoly;

class TkvSism {
public:
  explicit TkvSism(TkvCGMPictureBuilder& ABuilder);

  // The block the traces are drawn into.
  TkvDXFEntity* ActiveSection() const { return FActiveSection; }
  // No traces read, no samples.
  void Clear();
  // The set-up (GDP -4): trace start, base, amplitude and trace directions, the scale factors and clipping limits,
  // display mode, sample type and count, back-fill boundaries, wiggle modulus, null colour, traces per location.
  void ReadSetup(TkvCGMReader& AReader);
  // One trace (GDP -5): its samples (no more than the element holds), normalised and drawn by the display mode. An
  // amplitude direction X of 0 raises ECGMError.
  void ReadTrace(TkvCGMReader& AReader);

  int Traces() const { return FTrace; }

private:
  void Wiggle(double ALower, double AUpper);
  void VariableArea(double ALower, double AUpper, bool ANegate, bool ASampleColours);
  void ColourBars();
  void AddPolygon(const std::vector<TFPoint>& APoints, const TkvColorCAD& AColour);
  TkvColorCAD DefaultColour() const;
  TkvColorCAD SampleColour(size_t AIndex) const;
  double SampleY(size_t AIndex) const;

  TkvCGMPictureBuilder& FBuilder;
  TkvDXFEntity* FActiveSection = nullptr;
  TFPoint FTraceStartPoint{};
  TFPoint FBaseDirection{};
  TFPoint FAmpDirection{};
  TFPoint FTraceDirection{};
  double FBaseScaleFactor = 0;
  double FAmplitudeScaleFactor = 0;
  double FTraceStepFactor = 0;
  double FVAOffset = 0;
  double FPositiveClippingLimit = 0;
  double FNegativeClippingLimit = 0;
  int32_t FTraceDisplayMode = 0;
  int32_t FSampleType = 0;
  int32_t FNumberOfSamples = 0;
  double FPositiveBackFillBoundary = 0;
  double FNegativeBackFillBoundary = 0;
  int32_t FWiggleTraceModulus = 0;
  int32_t FNullColorIndex = 0;
  int32_t FNumberTracesPerLocation = 0;
  std::vector<double> FSampleD;
  std::vector<TkvCgmColor> FCoind;
  // The wiggle entity, owned by the active section once added.
  TkvFlatPoly* FFlatPoly = nullptr;
  int FTrace = 0;
};
