// Plot settings: the two default records, the scale factor, orientation, rotated margins, the areas and the
// settings made for drawing extents.
#include <gtest/gtest.h>

#include "DocumentTestClasses.h"
#include "document/DXFConvPlotSettings.h"

using namespace dtest;

namespace {

// Compares the sides as they are stored, without sorting them, so a caller passes Top below Bottom
// or above it just as the area under test holds them. The sides may differ by a few units in the
// last place; both Z values must be exactly 0.
void ExpectArea(const TFRect& AArea, double ALeft, double ATop, double ARight, double ABottom)
{
  EXPECT_DOUBLE_EQ(AArea.Left, ALeft);
  EXPECT_DOUBLE_EQ(AArea.Top, ATop);
  EXPECT_DOUBLE_EQ(AArea.Right, ARight);
  EXPECT_DOUBLE_EQ(AArea.Bottom, ABottom);
  EXPECT_EQ(AArea.Z1, 0);
  EXPECT_EQ(AArea.Z2, 0);
}

}  // namespace

TEST(PlotSettings, ANewObjectAndTheA4ResetHoldTheirRecords)
{
  auto settings = Make<TkvDXFPlotSettings>();
  // A reference, not a copy: the checks after each reset below read through it, so they pass only
  // if the reset rewrites the record in place.
  const TkvPlotSettingsData& d = settings->GetPlotSettingsData();
  EXPECT_EQ(d.PrintOrConfigName, u"none_device");
  // 688 is 512 + 128 + 32 + 16; of these bits the A4 reset further down leaves only 16.
  EXPECT_EQ(d.PlotLayoutFlags.Bits(), 688u);
  EXPECT_EQ(d.PlotPaperUnits, ppuMM);
  EXPECT_EQ(d.StandardScaleType, 16);
  EXPECT_EQ(d.NumeratorOfCustomPrintScale, 1);
  EXPECT_EQ(d.DenominatorOfCustomPrintScale, 1);
  EXPECT_EQ(d.PaperSize, u"");
  EXPECT_EQ(d.PlotPaperSize, (TF2DPoint{0, 0}));
  EXPECT_EQ(d.PlotRotation, prNoRotation);
  EXPECT_EQ(d.PlotType, ptLayoutInformation);
  EXPECT_EQ(d.ShadePlotCustomDPI, 100);
  EXPECT_EQ(d.FloatingPointScaleFactor, 1.0);

  settings->ResetForDefaultValue();
  EXPECT_EQ(d.PlotLayoutFlags.Bits(), 16u);
  EXPECT_EQ(d.StandardScaleType, 0);
  EXPECT_EQ(d.PaperSize, u"ISO_A4_(297.00_x_210.00_MM)");
  EXPECT_EQ(d.PlotPaperSize, (TF2DPoint{210, 297}));
  // The paper is stored upright, 210 by 297, and this quarter turn is what makes the page lie 297
  // wide.
  EXPECT_EQ(d.PlotRotation, pr90DegreesCounterCW);
  EXPECT_EQ(d.UnprintableMargin.Left, 20);
  EXPECT_EQ(d.UnprintableMargin.Top, 7.5);
  EXPECT_EQ(d.UnprintableMargin.Right, 20);
  EXPECT_EQ(d.UnprintableMargin.Bottom, 7.5);

  // Given a record, the reset takes its values instead of the A4 ones, which brings the flags back
  // from 16 to 688.
  settings->ResetForDefaultValue(&NewPlotSettingsData());
  EXPECT_EQ(d.PlotLayoutFlags.Bits(), 688u);
}

TEST(PlotSettings, NamingAlsoNamesThePageSetupAndACopyTakesTheWholeRecord)
{
  auto settings = Make<TkvDXFPlotSettings>();
  settings->SetName(u"Setup A");
  EXPECT_EQ(settings->GetPageSetupName(), u"Setup A");
  settings->SetPlotType(ptWindowSpecified);
  settings->SetPlotWindowAreaMax({5, 6});

  auto copy = Make<TkvDXFPlotSettings>();
  copy->AssignEntity(settings.get());
  EXPECT_EQ(copy->GetName(), u"Setup A");
  EXPECT_EQ(copy->GetPageSetupName(), u"Setup A");
  EXPECT_EQ(copy->GetPlotType(), ptWindowSpecified);
  EXPECT_EQ(copy->GetPlotWindowAreaMax(), (TF2DPoint{5, 6}));
}

TEST(PlotSettings, ScaleFactorTable)
{
  struct Case {
    double Numerator, Denominator;
    TkvPlotPaperUnits Units;
    double Koef;
  };
  // The factor is denominator over numerator, so 2 : 1 gives 0.5; inches divide it further by
  // 25.4, while pixels count like millimetres. A numerator of 0 gives 1 in either unit, without
  // the division by 25.4.
  const Case cases[] = {
      {1, 100, ppuMM, 100},        {1, 100, ppuInches, 100 / 25.4}, {0, 100, ppuMM, 1},
      {0, 100, ppuInches, 1},      {2, 1, ppuMM, 0.5},              {1, 100, ppuPixels, 100},
  };
  auto settings = Make<TkvDXFPlotSettings>();
  for (const Case& c : cases) {
    settings->SetCustomPrintScale({c.Numerator, c.Denominator});
    settings->SetPlotPaperUnits(c.Units);
    EXPECT_DOUBLE_EQ(settings->GetCustomPrintScaleKoef(), c.Koef) << c.Numerator << ":" << c.Denominator;
  }
}

TEST(PlotSettings, LandscapeTablesForBothPaperOrientations)
{
  struct Case {
    TF2DPoint Paper;
    bool Landscape;
    TkvPlotRotation Rotation;
  };
  const Case set[] = {
      {{297, 210}, true, prNoRotation},
      {{297, 210}, false, pr90DegreesCW},
      {{210, 297}, true, pr90DegreesCW},
      {{210, 297}, false, prNoRotation},
  };
  auto settings = Make<TkvDXFPlotSettings>();
  for (const Case& c : set) {
    settings->SetPlotPaperSize(c.Paper);
    // No case expects this rotation, so each one passes only if SetLandScape really writes a new
    // value.
    settings->SetPlotRotation(prUpsideDown);
    settings->SetLandScape(c.Landscape);
    EXPECT_EQ(settings->GetPlotRotation(), c.Rotation) << c.Paper.X << " " << c.Landscape;
    EXPECT_EQ(settings->GetLandScape(), c.Landscape);
  }
  // A square paper is not wider than high.
  settings->SetPlotPaperSize({100, 100});
  // SetLandScape picks the clockwise turn, but the getter must accept the counter-clockwise one as
  // well. A square counts as upright paper, so a quarter turn makes it landscape.
  settings->SetPlotRotation(pr90DegreesCounterCW);
  EXPECT_TRUE(settings->GetLandScape());
}

TEST(PlotSettings, RotatedMarginsForTheFourRotations)
{
  struct Case {
    TkvPlotRotation Rotation;
    double Left, Top, Right, Bottom;
  };
  // Stored margins left 1, top 2, right 3, bottom 4.
  const Case cases[] = {
      {prNoRotation, 1, 2, 3, 4},
      {pr90DegreesCounterCW, 4, 1, 2, 3},
      {prUpsideDown, 3, 4, 1, 2},
      {pr90DegreesCW, 2, 3, 4, 1},
  };
  auto settings = Make<TkvDXFPlotSettings>();
  // Four different values show where each margin goes. One counter-clockwise quarter turn gives
  // left the stored bottom (4), top the stored left (1), right the stored top (2) and bottom the
  // stored right (3); the other rotations repeat that shift.
  settings->SetUnprintableMargin({1, 2, 3, 4});
  for (const Case& c : cases) {
    settings->SetPlotRotation(c.Rotation);
    const TF2DRect m = settings->GetRotatedMargin();
    EXPECT_EQ(m.Left, c.Left) << int(c.Rotation);
    EXPECT_EQ(m.Top, c.Top) << int(c.Rotation);
    EXPECT_EQ(m.Right, c.Right) << int(c.Rotation);
    EXPECT_EQ(m.Bottom, c.Bottom) << int(c.Rotation);
  }
}

TEST(PlotSettings, AreasOfTheA4Page)
{
  auto settings = Make<TkvDXFPlotSettings>();
  settings->ResetForDefaultValue();
  // 297 - 7.5 - 7.5 wide and 210 - 20 - 20 high, from the origin.
  ExpectArea(settings->GetPlotMarginsArea(), 0, 0, 282, 170);
  // The paper lies around it: the scaled left margin (7.5 after the quarter turn) and bottom margin (20) before it.
  ExpectArea(settings->GetPlotPaperArea(), -7.5, -20, 289.5, 190);
  ExpectArea(settings->GetPlotPrintableArea(), 0, 0, 282, 170);

  // At 1 : 2 every paper measure doubles in drawing units; the plot origin and the paper image origin move the
  // margins area.
  settings->SetCustomPrintScale({1, 2});
  settings->SetPlotOrigin({1, 3});
  settings->SetPaperImageOrigin({10, 20});
  // The quarter turn swaps the plot origin's axes: its Y of 3 gives -3 * 2 = -6 across and its X
  // of 1 gives -1 * 2 = -2 upwards. The paper image origin is subtracted unscaled, hence -16 and
  // -22. The size is 282 * 2 = 564 by 170 * 2 = 340.
  ExpectArea(settings->GetPlotMarginsArea(), -6 - 10, -2 - 20, -16 + 564, -22 + 340);
}

TEST(PlotSettings, AWindowPlotPrintsTheOverlapOfWindowAndMargins)
{
  auto settings = Make<TkvDXFPlotSettings>();
  settings->SetPlotPaperSize({100, 50});
  // The corners are reversed on purpose: the minimum lies right of and above the maximum. The
  // frame area returns them as set; only the printable area puts them in order.
  settings->SetPlotWindowAreaMin({90, 60});
  settings->SetPlotWindowAreaMax({-10, 20});
  ExpectArea(settings->GetPlotFrameArea(), 90, 60, -10, 20);
  ExpectArea(settings->GetPlotPrintableArea(), 0, 0, 100, 50);  // not a window plot: the margins area
  settings->SetPlotType(ptWindowSpecified);
  // Window normalised to (-10..90, 20..60), margins area to (0..100, 0..50): the overlap, Top the larger Y.
  ExpectArea(settings->GetPlotPrintableArea(), 0, 50, 90, 20);
}

TEST(PlotSettings, DefaultsForDrawingExtents)
{
  auto settings = Make<TkvDXFPlotSettings>();
  // An empty box is refused with false, yet the defaults checked below are in place afterwards.
  EXPECT_FALSE(settings->SetDefaultValueByExtents(BadRectSentinel));
  EXPECT_EQ(settings->GetNumeratorOfCustomPrintScale(), 1);
  EXPECT_EQ(settings->GetDenominatorOfCustomPrintScale(), 1);
  EXPECT_EQ(settings->GetPlotType(), ptDrawingExtents);
  EXPECT_EQ(settings->GetPrintOrConfigName(), u"none_device");
  EXPECT_TRUE(settings->GetPlotLayoutFlags().Contains(plfUseStandardScale));
  EXPECT_EQ(settings->GetPaperSize(), u"A4");

  // A tall box on the landscape A4 paper is turned; its height of 100 fits the paper's 297 less two margins of 3.2.
  EXPECT_TRUE(settings->SetDefaultValueByExtents({-5, 90, 0, 45, -10, 0}));
  EXPECT_EQ(settings->GetPlotRotation(), pr90DegreesCounterCW);
  EXPECT_EQ(settings->GetPlotPaperSize(), (TF2DPoint{297, 210}));
  EXPECT_EQ(settings->GetPlotOrigin(), (TF2DPoint{0, 0}));
  // The negated lower left corner of the box, (-5, -10).
  EXPECT_EQ(settings->GetPaperImageOrigin(), (TF2DPoint{5, 10}));
  EXPECT_EQ(settings->GetNumeratorOfCustomPrintScale(), 1);
  // About 0.344 drawing units per millimetre. The width of 50 then takes some 145 mm of the
  // paper's 210, so the height decides the scale.
  EXPECT_NEAR(settings->GetDenominatorOfCustomPrintScale(), 100 / (297 - 6.4), 1e-12);
}
