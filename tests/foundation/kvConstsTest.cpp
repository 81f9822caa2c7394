/*
 * Pins down the library's shared constants and small value types: palette, geometry records,
 * entity class ids, header defaults, plot flags, part settings and the cached cast. Most tests
 * read constants and compare them with literal numbers. Two depend on state that outlives a call:
 * the settings test changes a shared object and puts it back, and the cast test repeats its
 * questions so that remembered answers are used.
 */
#include "foundation/kvConsts.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
struct Rgb {
  unsigned r, g, b;
};
// Red sits in the lowest byte: 0x0000FF gives {255, 0, 0}.
Rgb Channels(TColor c) { return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}; }
}  // namespace

TEST(Consts, StandardPaletteFollowsItsRule)
{
  // An odd index from 11 up is its even neighbour averaged with that neighbour's strongest
  // channel, rounded down: 20 is (255, 63, 0), so 21 is (255, (255 + 63) / 2 = 159, 255 / 2 =
  // 127).
  struct Case {
    int index;
    Rgb rgb;
  } cases[] = {
      {0, {0, 0, 0}},        {1, {255, 0, 0}},       {7, {255, 255, 255}},   {8, {128, 128, 128}},
      {9, {192, 192, 192}},  {10, {255, 0, 0}},      {11, {255, 127, 127}},  {12, {204, 0, 0}},
      {13, {204, 102, 102}}, {18, {76, 0, 0}},       {19, {76, 38, 38}},     {20, {255, 63, 0}},
      {21, {255, 159, 127}}, {30, {255, 127, 0}},    {40, {255, 191, 0}},    {50, {255, 255, 0}},
      {60, {191, 255, 0}},   {130, {0, 255, 255}},   {170, {0, 0, 255}},     {249, {76, 38, 47}},
      {250, {51, 51, 51}},   {255, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    const Rgb got = Channels(StandardPalette[c.index]);
    EXPECT_EQ(got.r, c.rgb.r) << "index " << c.index;
    EXPECT_EQ(got.g, c.rgb.g) << "index " << c.index;
    EXPECT_EQ(got.b, c.rgb.b) << "index " << c.index;
  }
}

TEST(Consts, RecordViewsShareTheirFields)
{
  TFPoint p{1, 2, 3};
  // Point2D() and Elevation() give references into p itself, so these writes must show in p.
  p.Point2D().Y = 5;
  p.Elevation() = 7;
  EXPECT_EQ(p, (TFPoint{1, 5, 7}));
  EXPECT_EQ(F2DPointTo3D(FPointTo2D(p)), (TFPoint{1, 5, 0}));

  TFRect r = BadRectSentinel;
  // V() sees the two corners as six numbers in a row, so index 4 is the Y of the second corner.
  r.BottomRight().Y = 4;
  EXPECT_EQ(r.V()[4], 4);
  TFMatrix m = IdentityMatrix;
  // Row 3 holds the origin E0, so M(3, 1) is its Y.
  m.M(3, 1) = 9;
  EXPECT_EQ(m.E0.Y, 9);
  EXPECT_EQ(m.Row(2), AxisZ);

  // The group fills the high byte of the id and the type the low byte: 0x0D02 splits into 0x0D and
  // 0x02.
  EXPECT_EQ((TkvEntClass{gtCAD, {ceLine}}.Id()), 0x0200);
  EXPECT_EQ(TkvEntClass::FromId(0x0D02).ET.SVG(), svgText);
  EXPECT_EQ(TkvEntClass::FromId(0x0D02).EG, gtSVG);
  TkvParametrs params;
  // -2 is 0xFFFFFFFE in 32 bits, whose low half is 0xFFFE.
  params.SetParametrs(-2);
  EXPECT_EQ(params.FirstTwoParams(), 0xFFFE);
  EXPECT_EQ(params.Parametrs(), -2);
}

TEST(Consts, HeaderDefaultsDifferOnlyInUnitsAndDimensions)
{
  const TkvHeadVarStruct& d = DefaultHeadVars;
  const TkvHeadVarStruct& x = DetachedHeadVars();
  EXPECT_FALSE(d.Measurement);
  EXPECT_EQ(d.DimProps.Txt, 0.18);
  EXPECT_EQ(d.DimProps.Dec, 4);
  EXPECT_EQ(d.InsUnits, 4);
  EXPECT_TRUE(d.DimProps.Tih);
  EXPECT_TRUE(x.Measurement);
  EXPECT_EQ(x.DimProps.Txt, 2.5);
  EXPECT_EQ(x.DimProps.Dec, 2);
  EXPECT_EQ(x.InsUnits, 6);
  EXPECT_EQ(x.DimProps.Exo, 0.868);
  for (const TkvHeadVarStruct* h : {&d, &x}) {
    EXPECT_EQ(h->CEColor.Color, 256u);
    EXPECT_EQ(h->CLayer, u"0");
    EXPECT_EQ(h->CELType, u"BYLAYER");
    EXPECT_EQ(h->DimStyle, u"STANDARD");
    EXPECT_EQ(h->DimProps.Cen, 0.09);
    EXPECT_EQ(h->DimProps.ClrT.Color, 0u);
    EXPECT_EQ(h->FilletRadius, 0.5);
    EXPECT_EQ(h->UCSYDir, AxisY);
    EXPECT_EQ(h->AttMode, attNormal);
  }
}

TEST(Consts, PlotLayoutFlagsEqualTheFileFlagWord)
{
  const TkvPlotLayoutFlags f{plfUseStandardScale, plfPlotPlotStyles, plfPrintLineweights, plfDrawViewportsFirst};
  // 688 is 0x2B0, that is 512 + 128 + 32 + 16, one bit for each of the four flags.
  EXPECT_EQ(f.Bits(), 688u);
  EXPECT_TRUE(TkvPlotLayoutFlags::FromBits(0x2B0).Contains(plfDrawViewportsFirst));
  EXPECT_FALSE(TkvPlotLayoutFlags::FromBits(0x2B0).Contains(plfPlotCentered));
}

TEST(Consts, SettingsFallBackBelowFiveParts)
{
  // LibrarySettings() hands out the shared object itself, so the copy must be restored or later
  // tests would run with these part counts.
  TkvLibrarySettings saved = LibrarySettings();
  LibrarySettings().CircleParts = 4;
  LibrarySettings().SplineParts = 100;
  EXPECT_EQ(GetCirclePartsSetting(), 48);
  EXPECT_EQ(GetSplinePartsSetting(), 100);
  LibrarySettings() = saved;
  EXPECT_EQ(LibrarySettings().DefaultSHXFont, u"simplex.shx");
  EXPECT_EQ(LibrarySettings().MaxPatternRepeats, 8000);
}

namespace {
struct CastRoot : TObject {};
struct CastMiddle : CastRoot {};
struct CastLeaf : CastMiddle {};
struct CastOther : CastRoot {};
// Not related to TObject; the virtual destructor makes it polymorphic, as dynamic_cast needs for a
// cross cast.
struct CastFace {
  virtual ~CastFace() = default;
};
// The CastFace part lies at its own offset, so a remembered answer must still adjust the pointer
// and not just say yes.
struct CastWithFace : CastMiddle, CastFace {};
}  // namespace

TEST(Consts, CachedCastAnswersAsDynamicCastForEveryClassMix)
{
  CastRoot root;
  CastMiddle middle;
  CastLeaf leaf;
  CastOther other;
  CastWithFace withFace;
  // Hits and misses alternate for a given target, and null must give null. The thread below relies
  // on positions 1 (other) and 4 (withFace).
  CastRoot* objects[] = {&leaf, &other, &root, &middle, &withFace, nullptr};
  // Each class several times and in turns, so that remembered answers are asked again.
  for (int round = 0; round < 3; ++round)
    for (CastRoot* o : objects) {
      EXPECT_EQ(CachedCast<CastMiddle>(o), dynamic_cast<CastMiddle*>(o));
      EXPECT_EQ(CachedCast<CastLeaf>(o), dynamic_cast<CastLeaf*>(o));
      EXPECT_EQ(CachedCast<const CastOther>(static_cast<const CastRoot*>(o)), dynamic_cast<const CastOther*>(o));
      EXPECT_EQ(CachedCast<CastFace>(o), dynamic_cast<CastFace*>(o));  // a cross cast
    }
  // A second thread keeps answers of its own.
  std::thread([&] {
    EXPECT_EQ(CachedCast<CastMiddle>(objects[1]), nullptr);
    EXPECT_EQ(CachedCast<CastMiddle>(objects[4]), static_cast<CastMiddle*>(&withFace));
  }).join();
}
