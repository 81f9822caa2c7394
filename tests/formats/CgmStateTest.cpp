// The CGM metafile state: the container's colour table, default widths, the colour selection mode, resets, hatch
// styles.
#include <gtest/gtest.h>

#include "document/DXFConvDocument.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvHatchPattern.h"
#include "formats/CGMReader.h"
#include "foundation/kvFunctionColors.h"

namespace cgm_state_test {

TEST(CgmState, ANewContainerHoldsWhiteAndIndexesBeyondItReadAsTheForeground)
{
  TkvContainer container;
  ASSERT_EQ(container.TableColor().size(), 1u);
  EXPECT_EQ(container.TableColor()[0], 0xFFFFFFu);
  // The table has one entry, so index 0 finds white while 5 and -1 fall outside it and give the
  // foreground, black against the initial white background.
  EXPECT_EQ(CgmColorToColorCAD(container, TkvCgmColor::Indexed(5)).Color, 0x000000u);
  EXPECT_EQ(CgmColorToColorCAD(container, TkvCgmColor::Indexed(0)).Color, 0xFFFFFFu);
  EXPECT_EQ(CgmColorToColorCAD(container, TkvCgmColor::Indexed(-1)).Color, 0x000000u);
  // The foreground is the complement of the background.
  container.SetBackgroundColour(ColorCADOf(acRGBColor, 0x102030));
  // Each byte is subtracted from 0xFF: 0x10 gives 0xEF, 0x20 gives 0xDF and 0x30 gives 0xCF.
  EXPECT_EQ(container.ForegroundColour().Color, 0xEFDFCFu);
  EXPECT_EQ(container.GetColorByIndex(7), 0xEFDFCFu);
  // Models without a conversion give the library's default colour.
  TkvCgmColor lab;
  lab.Model = cmlCIELAB;
  const TkvColorCAD other = CgmColorToColorCAD(container, lab);
  EXPECT_EQ(other.Active, DefaultHeadVars.CEColor.Active);
  EXPECT_EQ(other.Color, DefaultHeadVars.CEColor.Color);
}

TEST(CgmState, DefaultWidthsFollowTheVdcTypeAndTheWidthMode)
{
  TkvContainer container;
  TkvPrecisions& precision = container.Precision();
  TkvCgmContext& context = container.Context();
  // Setting a mode puts the width back to its default, even when the mode stays the same. With the
  // initial VDC type that is 32767/10000 for lines and 32767/1000 for markers.
  precision.SetLineWidthSpecMode(wsmAbsolute);
  precision.SetMarkerWidthSpecMode(wsmAbsolute);
  EXPECT_DOUBLE_EQ(context.Line().Width, 3.2767);
  EXPECT_DOUBLE_EQ(context.Marker().Width, 32.767);
  // The real type brings an extent ending at 1.0, and the defaults set after it shrink to 1/10000
  // and 1/1000.
  precision.SetVDCType(vdcReal);
  EXPECT_EQ(precision.VDCExtents().Right, 1.0);
  precision.SetLineWidthSpecMode(wsmAbsolute);
  precision.SetMarkerWidthSpecMode(wsmAbsolute);
  EXPECT_DOUBLE_EQ(context.Line().Width, 0.0001);
  EXPECT_DOUBLE_EQ(context.Marker().Width, 0.001);
  precision.SetEdgeWidthSpecMode(wsmMM);
  EXPECT_DOUBLE_EQ(context.Edge().Width, 0.35);
  precision.SetMarkerWidthSpecMode(wsmMM);
  EXPECT_DOUBLE_EQ(context.Marker().Width, 2.5);
  precision.SetLineWidthSpecMode(wsmFractional);
  EXPECT_DOUBLE_EQ(context.Line().Width, 0.0001);
  precision.SetLineWidthSpecMode(wsmScaled);
  EXPECT_DOUBLE_EQ(context.Line().Width, 1.0);
  // A new extent resets the widths in absolute mode and moves the fill reference point to its first corner.
  context.Marker().SetSpecMode(wsmAbsolute);
  context.Marker().Width = 7;
  context.Line().Width = 7;
  precision.SetVDCExtents(FRectOfPoints({-5, 4, 0}, {10, 20, 0}));
  // The default still follows the VDC type: the new extent of 15 by 16 does not change the 0.001.
  EXPECT_DOUBLE_EQ(context.Marker().Width, 0.001);
  EXPECT_EQ(context.Line().Width, 7);  // scaled mode keeps its width
  EXPECT_EQ(context.Hatch().FillReferencePoint.X, -5);
  EXPECT_EQ(context.Hatch().FillReferencePoint.Y, 4);
}

TEST(CgmState, SwitchingTheSelectionModeResetsColoursNotSetExplicitly)
{
  TkvContainer container;
  TkvCgmContext& context = container.Context();
  context.Line().SetColour(TkvCgmColor::Indexed(4));
  // The silent setter stores the colour without marking it as explicitly set. So the switch to
  // direct colour keeps the line's index 4 but returns the edge to its default, index 1, which
  // remains an indexed colour even in direct mode.
  context.Edge().SetColourSilent(TkvCgmColor::Indexed(9));
  container.Precision().SetColourSelectionMode(cmDirect);
  EXPECT_EQ(context.Line().Colour().Index, 4);
  EXPECT_EQ(context.Edge().Colour().Model, cmlIndexes);
  EXPECT_EQ(context.Edge().Colour().Index, 1);
  EXPECT_TRUE(context.Line().IsInitValue(pvColour));
  // An id that nothing has marked reads as not set.
  EXPECT_FALSE(context.Line().IsInitValue(12));
}

TEST(CgmState, AResetLeavesTheCharacterHeightOfTheDefaultExtent)
{
  TkvContainer container;
  TkvTextProperty& text = container.Context().Text();
  text.CharacterHeight = 5;
  // The property's own reset gives 0.001, although the container still has its initial VDC type.
  // Only the reset of the whole container below brings the height to 32.767.
  text.Reset();
  EXPECT_DOUBLE_EQ(text.CharacterHeight, 0.001);
  // The table and the precision are moved off their defaults first, so that the reset has
  // something to undo.
  container.TableColor().push_back(0x123456);
  container.Precision().SetRealPrecision(rpDouble);
  container.Reset(crtBin);
  EXPECT_DOUBLE_EQ(container.Context().Text().CharacterHeight, 32.767);
  EXPECT_EQ(container.TableColor().size(), 1u);
  EXPECT_EQ(container.Precision().RealPrecision(), rpFixed);
  // The clear-text decoder keeps the real precision it had.
  container.Precision().SetRealPrecision(rpDouble);
  // The argument selects the decoder: the binary reset above returned the precision to fixed, this
  // one leaves it at double.
  container.Reset(crtTxt);
  EXPECT_EQ(container.Precision().RealPrecision(), rpDouble);
}

TEST(CgmState, AssignCopiesTheStateOfEveryAttribute)
{
  TkvContainer source;
  source.Context().Edge().Visibility = true;
  source.Context().Edge().PenStyle = 0x1200;
  source.Context().Text().TextPath = 3;
  source.Precision().SetVDCType(vdcReal);
  source.TableColor() = {1, 2, 3};
  TkvContainer target;
  target.Assign(source);
  EXPECT_TRUE(target.Context().Edge().Visibility);
  EXPECT_EQ(target.Context().Edge().PenStyle, 0x1200);
  EXPECT_EQ(target.Context().Text().TextPath, 3);
  EXPECT_EQ(target.Precision().VDCType(), vdcReal);
  EXPECT_EQ(target.TableColor(), (std::vector<TColor>{1, 2, 3}));
  // Between attribute classes only the common fields pass.
  TkvLineProperty line;
  line.Reset();
  line.Width = 9;
  TkvEdgeProperty edge;
  edge.Reset();
  edge.Visibility = true;
  // The width comes from the line, while Visibility, set on the edge beforehand, must survive the
  // assignment.
  edge.Assign(line);
  EXPECT_EQ(edge.Width, 9);
  EXPECT_TRUE(edge.Visibility);
}

TEST(CgmState, AHatchStyleGivesOnePatternFamilyAlongItsOffsetVector)
{
  TcgmHatchStyle style;
  // The offset vector (1, 1) points 45 degrees up, which is the line angle expected below.
  style.OffsetPoint = {1, 1, 0};
  TkvCADHatch hatch;
  // Two families are added beforehand, so the count of 1 after Apply shows that the style replaces
  // existing patterns and does not add to them.
  hatch.AddPatternData({0, 0, 0}, 1, 0);
  hatch.AddPatternData({0, 0, 0}, 1, 90);
  style.Apply(&hatch, nullptr);
  ASSERT_EQ(hatch.HatchPatternData()->PatternCount(), 1);
  const TkvHatchPatternData* family = hatch.HatchPatternData()->GetPattern(0);
  // The angle is computed in floating point, so it is compared with a small tolerance.
  EXPECT_NEAR(family->LineAngle, 45, 1e-9);
  EXPECT_EQ(family->Offset.Y, -1);
}

}  // namespace cgm_state_test
