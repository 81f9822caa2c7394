// The PLOTSETTINGS object TkvDXFPlotSettings: a page setup (device, paper, margins, scale, rotation, plot area) kept
// in a TkvPlotSettingsData record, with the two constant records a plot-settings object starts from and is reset to,
// and the computations that place a layout on paper.
//
// Every layout owns one plot-settings object (DXFConvLayouts.h); page setups of their own live in the OBJECTS section
// and are copied into a layout whose page setup name names them. Readers fill the record in place
// (GetPlotSettingsData); the picture classes use the areas.
//
// Units: paper sizes and margins are millimetres for ppuMM (and ppuPixels), inches for ppuInches. UnprintableMargin
// holds the four margin widths as (Left, Top, Right, Bottom).
//
// The areas are given as two corners in a TFRect: (Left, Top, Z1) is the first corner and (Right, Bottom, Z2) the
// second, both Z values 0, so Top holds the smaller Y of the paper, margins and frame areas; the picture exchanges
// Top and Bottom where it wants a box. The printable area of a window plot is the intersection of the normalised
// frame and margins areas (Top the larger Y).
#pragma once

#include <cstdint>

#include "document/DXFConvTableItems.h"

// The record a new plot-settings object starts from: "none_device", the flags 688 (use standard scale, plot plot
// styles, print line weights, draw viewports first), millimetres, standard scale 16, custom scale 1 : 1, no paper,
// no margins, no rotation, layout information, 100 DPI, scale factor 1.
const TkvPlotSettingsData& NewPlotSettingsData();
// The ISO A4 page ResetForDefaultValue sets: "none_device", the flag use standard scale, millimetres, standard
// scale 0, custom scale 1 : 1, "ISO_A4_(297.00_x_210.00_MM)", 210 x 297 with margins 20 / 7.5 / 20 / 7.5, turned 90
// degrees counter-clockwise, layout information, 100 DPI, scale factor 1.
const TkvPlotSettingsData& A4PlotSettingsData();

class TkvDXFPlotSettings : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()

  // A new object holds NewPlotSettingsData.
  TkvDXFPlotSettings();

  // The owned-item rename, then PageSetupName := the name.
  void SetName(const UnicodeString& AValue) override;
  // The owned-item copy; from another plot-settings object the whole record.
  void AssignEntity(const TkvDXFEntity* ASource) override;

  // The record itself, for readers and writers.
  TkvPlotSettingsData& GetPlotSettingsData() { return FData; }
  const TkvPlotSettingsData& GetPlotSettingsData() const { return FData; }

  // The record := a copy of ADefaultValue, or of A4PlotSettingsData when nil.
  void ResetForDefaultValue(const TkvPlotSettingsData* ADefaultValue = nullptr);
  // Plot settings for the drawing extents ABox on the fitting paper format (see the source); false (and the
  // custom scale 1 : 1) when the box is invalid.
  bool SetDefaultValueByExtents(const TFRect& ABox);

  TkvPlotScale GetCustomPrintScale() const;
  void SetCustomPrintScale(const TkvPlotScale& AValue);
  // Drawing units per paper unit: Denominator / n, n being the Numerator (times 25.4 in inch units); 1 when n is 0.
  double GetCustomPrintScaleKoef() const;
  // The paper is wider than high, inverted by a rotation of 90 degrees either way.
  bool GetLandScape() const;
  // A paper wider than high gets no rotation for AValue and 90 degrees clockwise otherwise; any other paper the
  // reverse.
  void SetLandScape(bool AValue);
  // The four margins turned by the rotation, as (Left, Top, Right, Bottom).
  TF2DRect GetRotatedMargin() const;

  // The paper, the margins (printable part of the paper), the plot window and the area printed (see above).
  TFRect GetPlotPaperArea() const;
  TFRect GetPlotMarginsArea() const;
  TFRect GetPlotFrameArea() const;
  TFRect GetPlotPrintableArea() const;

  // --- The fields of the record as properties ---------------------------------------------------------------------
  const UnicodeString& GetPageSetupName() const { return FData.PageSetupName; }
  void SetPageSetupName(const UnicodeString& AValue) { FData.PageSetupName = AValue; }
  const UnicodeString& GetPrintOrConfigName() const { return FData.PrintOrConfigName; }
  void SetPrintOrConfigName(const UnicodeString& AValue) { FData.PrintOrConfigName = AValue; }
  TkvPlotLayoutFlags GetPlotLayoutFlags() const { return FData.PlotLayoutFlags; }
  void SetPlotLayoutFlags(TkvPlotLayoutFlags AValue) { FData.PlotLayoutFlags = AValue; }
  TkvPlotPaperUnits GetPlotPaperUnits() const { return FData.PlotPaperUnits; }
  void SetPlotPaperUnits(TkvPlotPaperUnits AValue) { FData.PlotPaperUnits = AValue; }
  uint8_t GetStandardScaleType() const { return FData.StandardScaleType; }
  void SetStandardScaleType(uint8_t AValue) { FData.StandardScaleType = AValue; }
  double GetNumeratorOfCustomPrintScale() const { return FData.NumeratorOfCustomPrintScale; }
  void SetNumeratorOfCustomPrintScale(double AValue) { FData.NumeratorOfCustomPrintScale = AValue; }
  double GetDenominatorOfCustomPrintScale() const { return FData.DenominatorOfCustomPrintScale; }
  void SetDenominatorOfCustomPrintScale(double AValue) { FData.DenominatorOfCustomPrintScale = AValue; }
  const UnicodeString& GetPaperSize() const { return FData.PaperSize; }
  void SetPaperSize(const UnicodeString& AValue) { FData.PaperSize = AValue; }
  const UnicodeString& GetPlotViewName() const { return FData.PlotViewName; }
  void SetPlotViewName(const UnicodeString& AValue) { FData.PlotViewName = AValue; }
  const TF2DRect& GetUnprintableMargin() const { return FData.UnprintableMargin; }
  void SetUnprintableMargin(const TF2DRect& AValue) { FData.UnprintableMargin = AValue; }
  const TF2DPoint& GetPlotPaperSize() const { return FData.PlotPaperSize; }
  void SetPlotPaperSize(const TF2DPoint& AValue) { FData.PlotPaperSize = AValue; }
  const TF2DPoint& GetPlotOrigin() const { return FData.PlotOrigin; }
  void SetPlotOrigin(const TF2DPoint& AValue) { FData.PlotOrigin = AValue; }
  const TF2DPoint& GetPlotWindowAreaMin() const { return FData.PlotWindowAreaMin; }
  void SetPlotWindowAreaMin(const TF2DPoint& AValue) { FData.PlotWindowAreaMin = AValue; }
  const TF2DPoint& GetPlotWindowAreaMax() const { return FData.PlotWindowAreaMax; }
  void SetPlotWindowAreaMax(const TF2DPoint& AValue) { FData.PlotWindowAreaMax = AValue; }
  TkvPlotRotation GetPlotRotation() const { return FData.PlotRotation; }
  void SetPlotRotation(TkvPlotRotation AValue) { FData.PlotRotation = AValue; }
  TkvPlotType GetPlotType() const { return FData.PlotType; }
  void SetPlotType(TkvPlotType AValue) { FData.PlotType = AValue; }
  const UnicodeString& GetCurrentStyleSheet() const { return FData.CurrentStyleSheet; }
  void SetCurrentStyleSheet(const UnicodeString& AValue) { FData.CurrentStyleSheet = AValue; }
  int32_t GetShadePlotMode() const { return FData.ShadePlotMode; }
  void SetShadePlotMode(int32_t AValue) { FData.ShadePlotMode = AValue; }
  int32_t GetShadePlotResolutionLevel() const { return FData.ShadePlotResolutionLevel; }
  void SetShadePlotResolutionLevel(int32_t AValue) { FData.ShadePlotResolutionLevel = AValue; }
  int32_t GetShadePlotCustomDPI() const { return FData.ShadePlotCustomDPI; }
  void SetShadePlotCustomDPI(int32_t AValue) { FData.ShadePlotCustomDPI = AValue; }
  double GetFloatingPointScaleFactor() const { return FData.FloatingPointScaleFactor; }
  void SetFloatingPointScaleFactor(double AValue) { FData.FloatingPointScaleFactor = AValue; }
  const TF2DPoint& GetPaperImageOrigin() const { return FData.PaperImageOrigin; }
  void SetPaperImageOrigin(const TF2DPoint& AValue) { FData.PaperImageOrigin = AValue; }

private:
  // The rotation is one of the two quarter turns.
  bool IsQuarterTurn() const;
  // The margins turned for the areas, times the scale factor.
  TF2DRect ScaledMargins() const;
  // Where the margins area starts on the paper.
  TF2DPoint PlotOffset() const;

  TkvPlotSettingsData FData;
};
