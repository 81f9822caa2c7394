// Plot settings: the two default records and the page computations.
#include "document/DXFConvPlotSettings.h"

#include <algorithm>
#include <utility>

#include "document/DXFConvRoutines.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPaper.h"

namespace {

// Holds plot settings in one record, FData, and turns them into rectangles in drawing coordinates.
// A new object starts from the first default record; resetting without an argument loads the A4
// one, and the extents setup chooses paper, rotation and scale to suit a box. The area methods all
// build on the scale factor, the margins turned to match PlotRotation, and the offset of the
// printable corner. Nothing is cached, so a change to FData shows up in the next area computed.
TkvPlotSettingsData MakeNewPlotSettingsData()
{
  TkvPlotSettingsData r;
  r.PrintOrConfigName = u"none_device";
  r.PlotLayoutFlags = {plfUseStandardScale, plfPlotPlotStyles, plfPrintLineweights, plfDrawViewportsFirst};
  r.PlotPaperUnits = ppuMM;
  r.StandardScaleType = 16;
  r.NumeratorOfCustomPrintScale = 1;
  r.DenominatorOfCustomPrintScale = 1;
  r.PlotRotation = prNoRotation;
  r.PlotType = ptLayoutInformation;
  r.ShadePlotCustomDPI = 100;
  r.FloatingPointScaleFactor = 1.0;
  return r;
}

// The sheet is stored upright, 210 by 297, and the quarter turn makes it landscape, so
// GetLandScape returns true for this record.
TkvPlotSettingsData MakeA4PlotSettingsData()
{
  TkvPlotSettingsData r;
  r.PrintOrConfigName = u"none_device";
  r.PlotLayoutFlags = {plfUseStandardScale};
  r.PlotPaperUnits = ppuMM;
  r.StandardScaleType = 0;
  r.NumeratorOfCustomPrintScale = 1;
  r.DenominatorOfCustomPrintScale = 1;
  r.PaperSize = u"ISO_A4_(297.00_x_210.00_MM)";
  r.UnprintableMargin = {20, 7.5, 20, 7.5};
  r.PlotPaperSize = {210, 297};
  r.PlotRotation = pr90DegreesCounterCW;
  r.PlotType = ptLayoutInformation;
  r.ShadePlotCustomDPI = 100;
  r.FloatingPointScaleFactor = 1.0;
  return r;
}

}  // namespace

const TkvPlotSettingsData& NewPlotSettingsData()
{
  // Built on the first call and kept until the program ends, so the reference stays valid and does
  // not depend on the order in which source files initialize their statics.
  static const TkvPlotSettingsData data = MakeNewPlotSettingsData();
  return data;
}

const TkvPlotSettingsData& A4PlotSettingsData()
{
  static const TkvPlotSettingsData data = MakeA4PlotSettingsData();
  return data;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFPlotSettings.

KV_IMPLEMENT_CLASS(TkvDXFPlotSettings, TkvDXFOwneredItem)

TkvDXFPlotSettings::TkvDXFPlotSettings() : FData(NewPlotSettingsData()) {}

// Keeps the page setup name inside the record equal to the item's own name.
void TkvDXFPlotSettings::SetName(const UnicodeString& AValue)
{
  TkvDXFOwneredItem::SetName(AValue);
  FData.PageSetupName = AValue;
}

void TkvDXFPlotSettings::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  // A source of another class fails the cast and leaves the current record as it is.
  if (const auto* source = dynamic_cast<const TkvDXFPlotSettings*>(ASource)) FData = source->FData;
}

// Null selects the A4 record, not the one the constructor uses.
void TkvDXFPlotSettings::ResetForDefaultValue(const TkvPlotSettingsData* ADefaultValue)
{
  FData = ADefaultValue ? *ADefaultValue : A4PlotSettingsData();
}

bool TkvDXFPlotSettings::SetDefaultValueByExtents(const TFRect& ABox)
{
  FData.PlotType = ptDrawingExtents;
  FData.PlotLayoutFlags.Include(plfUseStandardScale);
  FData.StandardScaleType = 0;
  FData.PrintOrConfigName = u"none_device";
  FData.PlotPaperUnits = ppuMM;

  UnicodeString name;
  TF2DRect margins;
  TF2DPoint size;
  PaperFormatForBox(ABox, name, margins, size);
  FData.PlotPaperSize = size;
  FData.PaperSize = name;
  // The sheet is turned only when paper and box differ in orientation. This must come before
  // FitPlotScale, which is passed IsQuarterTurn().
  if (IsLandscape(size) != IsLandscape(BoxSizeXY(ABox))) FData.PlotRotation = pr90DegreesCounterCW;
  FData.UnprintableMargin = margins;
  FData.PlotOrigin = {0, 0};

  // For an invalid box the paper, margins and zero origin set above remain, the scale becomes 1:1
  // and PaperImageOrigin is not touched.
  if (IsInvalidBox(ABox)) {
    SetCustomPrintScale({1, 1});
    return false;
  }
  TkvPlotScale scale;
  FitPlotScale(ABox, margins, size, IsQuarterTurn(), true, scale);
  SetCustomPrintScale(scale);
  // PlotOffset subtracts this value, so the printable area starts at the box's lower left corner:
  // Left 10 and Bottom 5 are stored as -10, -5 and give the offset 10, 5.
  FData.PaperImageOrigin = {-ABox.Left, -ABox.Bottom};
  return true;
}

TkvPlotScale TkvDXFPlotSettings::GetCustomPrintScale() const
{
  return {FData.NumeratorOfCustomPrintScale, FData.DenominatorOfCustomPrintScale};
}

void TkvDXFPlotSettings::SetCustomPrintScale(const TkvPlotScale& AValue)
{
  FData.NumeratorOfCustomPrintScale = AValue.Numerator;
  FData.DenominatorOfCustomPrintScale = AValue.Denomenator;
}

// Factor that turns paper lengths into drawing lengths: 1:50 in millimetres gives 50, while in
// inches it gives 50 / 25.4, about 1.97. A zero numerator yields 1.0 instead of a division by
// zero.
double TkvDXFPlotSettings::GetCustomPrintScaleKoef() const
{
  double n = FData.NumeratorOfCustomPrintScale;
  if (FData.PlotPaperUnits == ppuInches) n *= 25.4;
  return n == 0 ? 1.0 : FData.DenominatorOfCustomPrintScale / n;
}

bool TkvDXFPlotSettings::IsQuarterTurn() const
{
  return FData.PlotRotation == pr90DegreesCounterCW || FData.PlotRotation == pr90DegreesCW;
}

bool TkvDXFPlotSettings::GetLandScape() const
{
  const bool wide = FData.PlotPaperSize.X > FData.PlotPaperSize.Y;
  // A quarter turn flips the orientation of the stored sheet: 210 by 297 is not wide, but turned
  // it counts as landscape. A square sheet counts as not wide.
  return wide != IsQuarterTurn();
}

// Changes only the rotation, never the paper size. Any earlier rotation is overwritten, so upside
// down or counterclockwise settings are lost even if the orientation already matched.
void TkvDXFPlotSettings::SetLandScape(bool AValue)
{
  const bool wide = FData.PlotPaperSize.X > FData.PlotPaperSize.Y;
  if (wide)
    FData.PlotRotation = AValue ? prNoRotation : pr90DegreesCW;
  else
    FData.PlotRotation = AValue ? pr90DegreesCW : prNoRotation;
}

TF2DRect TkvDXFPlotSettings::GetRotatedMargin() const
{
  const TF2DRect& m = FData.UnprintableMargin;
  switch (FData.PlotRotation) {
    case pr90DegreesCounterCW: return {m.Bottom, m.Left, m.Top, m.Right};
    case prUpsideDown: return {m.Right, m.Bottom, m.Left, m.Top};
    case pr90DegreesCW: return {m.Top, m.Right, m.Bottom, m.Left};
    default: return m;
  }
}

// Margins as they lie around the turned sheet, in drawing units. For a counterclockwise turn,
// left, top, right, bottom of 1, 2, 3, 4 become 2, 3, 4, 1 here but 4, 1, 2, 3 in
// GetRotatedMargin, so the two are not interchangeable.
TF2DRect TkvDXFPlotSettings::ScaledMargins() const
{
  // The quarter turns map the other way round than GetRotatedMargin.
  const TF2DRect& m = FData.UnprintableMargin;
  TF2DRect r;
  switch (FData.PlotRotation) {
    case pr90DegreesCounterCW: r = {m.Top, m.Right, m.Bottom, m.Left}; break;
    case prUpsideDown: r = {m.Right, m.Bottom, m.Left, m.Top}; break;
    case pr90DegreesCW: r = {m.Bottom, m.Left, m.Top, m.Right}; break;
    default: r = m; break;
  }
  const double k = GetCustomPrintScaleKoef();
  return {r.Left * k, r.Top * k, r.Right * k, r.Bottom * k};
}

TF2DPoint TkvDXFPlotSettings::PlotOffset() const
{
  const double k = GetCustomPrintScaleKoef();
  TF2DPoint o{FData.PlotOrigin.X * -k, FData.PlotOrigin.Y * -k};
  // The plot origin is given along the unturned sheet's axes, so its scaled parts trade places;
  // the image origin below is subtracted unswapped and without the scale factor.
  if (IsQuarterTurn()) std::swap(o.X, o.Y);
  TF2DPoint image = FData.PaperImageOrigin;
  if (FData.PlotPaperUnits == ppuInches) {
    image.X /= 25.4;
    image.Y /= 25.4;
  }
  return {o.X - image.X, o.Y - image.Y};
}

TFRect TkvDXFPlotSettings::GetPlotPaperArea() const
{
  const double k = GetCustomPrintScaleKoef();
  TF2DPoint size{FData.PlotPaperSize.X * k, FData.PlotPaperSize.Y * k};
  if (IsQuarterTurn()) std::swap(size.X, size.Y);
  const TF2DRect margins = ScaledMargins();
  const TF2DPoint o = PlotOffset();
  // The offset marks the printable corner, so the sheet's corner lies one left and one bottom
  // margin further out. The A4 record with zero origins gives -7.5, -20 to 289.5, 190.
  const TF2DPoint p{o.X - margins.Left, o.Y - margins.Bottom};
  return {p.X, p.Y, 0, p.X + size.X, p.Y + size.Y, 0};
}

TFRect TkvDXFPlotSettings::GetPlotMarginsArea() const
{
  const double k = GetCustomPrintScaleKoef();
  double w = k * FData.PlotPaperSize.X;
  double h = k * FData.PlotPaperSize.Y;
  if (IsQuarterTurn()) std::swap(w, h);
  const TF2DRect margins = ScaledMargins();
  // Margins are already turned, so they must be taken off after the swap: the A4 record leaves 297
  // - 15 = 282 by 210 - 40 = 170.
  w -= margins.Left + margins.Right;
  h -= margins.Top + margins.Bottom;
  const TF2DPoint o = PlotOffset();
  return {o.X, o.Y, 0, o.X + w, o.Y + h, 0};
}

TFRect TkvDXFPlotSettings::GetPlotFrameArea() const
{
  return {FData.PlotWindowAreaMin.X, FData.PlotWindowAreaMin.Y, 0,
          FData.PlotWindowAreaMax.X, FData.PlotWindowAreaMax.Y, 0};
}

TFRect TkvDXFPlotSettings::GetPlotPrintableArea() const
{
  TFRect margins = GetPlotMarginsArea();
  // The window limits the result only for this plot type; otherwise the whole area inside the
  // margins is returned.
  if (FData.PlotType != ptWindowSpecified) return margins;
  TFRect frame = GetPlotFrameArea();
  // The intersection takes the smaller Top and the larger Bottom, so Top has to be the upper edge,
  // whereas GetPlotMarginsArea puts the lower Y there. Rectangles that do not overlap come out
  // with crossed edges, such as Left greater than Right.
  NormalizeFRect(frame);
  NormalizeFRect(margins);
  return {std::max(frame.Left, margins.Left), std::min(frame.Top, margins.Top), 0,
          std::min(frame.Right, margins.Right), std::max(frame.Bottom, margins.Bottom), 0};
}
