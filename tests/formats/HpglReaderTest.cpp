// The plot-file reader: pages and pens, the parameter forms, the input wrappers and encodings, the transform, job
// language lines, and the commands with the edge cases that matter.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSplines.h"
#include "formats/HpglTestSupport.h"
#include "foundation/kvFunctionColors.h"
#include "text/DXFConvText.h"

namespace hpgl_reader_test {

using hpgl_test::FlatRuns;
using hpgl_test::ReadHpgl;

// Flat polylines keep single-precision points.
void HpglExpectRun(const std::vector<TFPoint>& ARun, const std::vector<TFPoint>& AExpected)
{
  ASSERT_EQ(ARun.size(), AExpected.size());
  for (size_t i = 0; i < ARun.size(); ++i) {
    EXPECT_NEAR(ARun[i].X, AExpected[i].X, 1e-5 * (1 + std::fabs(AExpected[i].X))) << i;
    EXPECT_NEAR(ARun[i].Y, AExpected[i].Y, 1e-5 * (1 + std::fabs(AExpected[i].Y))) << i;
  }
}

TEST(HpglReader, PenDownDrawsOneFlatPolylineOnThePenLayerOfPageOne)
{
  const auto r = ReadHpgl("IN;SP1;PA0,0;PD400,0,400,400;PU;");
  ASSERT_GE(r.Doc->LayoutsCount(), 1);
  EXPECT_EQ(r.Layout(0)->GetName(), u"Page01");
  const auto flats = r.Of<TkvFlatPoly>();
  ASSERT_EQ(flats.size(), 1u);
  EXPECT_EQ(flats[0]->GetLayer()->GetName(), u"Pen 1");
  const auto runs = FlatRuns(*flats[0]);
  ASSERT_EQ(runs.size(), 1u);
  HpglExpectRun(runs[0], {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  EXPECT_FALSE(r.Reader->Error());
}

TEST(HpglReader, ParameterFormsAndConversionErrors)
{
  struct Case {
    const char* Text;
    double X, Y;
    bool Error;
  };
  const Case cases[] = {
      {"PA10 -20;", 10, -20, false},
      {"PA,10,20;", 10, 20, false},
      {"PA10-20;PA5,5;", 5, 5, true},  // one token that does not convert; the next command still runs
      {"PA\r\n10,\r\n20;", 10, 20, false},
      {"PA12.5,.5;", 12.5, 0.5, false},
      {"PA1,2,3;", 1, 2, false},  // a trailing odd parameter is ignored
      {"PA7,8SP2;", 7, 8, false},  // a letter ends the list
  };
  for (const Case& c : cases) {
    const auto r = ReadHpgl(c.Text);
    EXPECT_DOUBLE_EQ(r.Reader->PenPos().X, c.X) << c.Text;
    EXPECT_DOUBLE_EQ(r.Reader->PenPos().Y, c.Y) << c.Text;
    EXPECT_EQ(r.Reader->Error(), c.Error) << c.Text;
  }
}

TEST(HpglReader, CommandLetterPairs)
{
  // "Q" and a digit is dropped; "S" then ESC leaves the escape; commands may wrap across lines.
  EXPECT_EQ(ReadHpgl("Q1;SP3;").Reader->CurrentPen(), 3);
  EXPECT_EQ(ReadHpgl("S\x1B" "E;SP4;").Reader->CurrentPen(), 4);
  EXPECT_EQ(ReadHpgl("S\r\nP5;").Reader->CurrentPen(), 5);
  EXPECT_EQ(ReadHpgl("SP300;").Reader->CurrentPen(), 1);
  // An unknown command skips its parameters.
  EXPECT_EQ(ReadHpgl("ZZ12,34;SP6;").Reader->CurrentPen(), 6);
}

TEST(HpglReader, WrappersAndEncodings)
{
  const auto begmf = ReadHpgl("BEGMF SP9;PD400,0; ENDMFPU;SP2;PD0,400;");
  EXPECT_EQ(begmf.Reader->CurrentPen(), 2);
  ASSERT_EQ(begmf.Of<TkvFlatPoly>().size(), 1u);
  EXPECT_EQ(begmf.Of<TkvFlatPoly>()[0]->GetLayer()->GetName(), u"Pen 2");

  const auto hdi = ReadHpgl("##HDI START SP7; ##HDI END SP5;");
  EXPECT_EQ(hdi.Reader->CurrentPen(), 5);

  // UTF-16 without a byte-order mark reads like its single-byte form.
  std::string wide;
  for (char c : std::string("IN;SP3;PD400,0;")) wide += std::string{c, '\0'};
  const auto utf16 = ReadHpgl(wide);
  EXPECT_EQ(utf16.Reader->CurrentPen(), 3);
  ASSERT_EQ(utf16.Of<TkvFlatPoly>().size(), 1u);
  HpglExpectRun(FlatRuns(*utf16.Of<TkvFlatPoly>()[0])[0], {{0, 0, 0}, {10, 0, 0}});

  // FF FE at the start is read as single-byte text (the pairs of the rest are not UTF-16 then).
  const auto marked = ReadHpgl("\xFF\xFESP4;PA1,1;");
  EXPECT_EQ(marked.Reader->CurrentPen(), 4);
}

TEST(HpglReader, FormFeedsMakePagesAndEmptyPagesAddNothing)
{
  const auto r = ReadHpgl("IN;PD400,0;PU;\f\f\fPD0,400;PU;\f");
  EXPECT_EQ(r.Layout(0)->GetName(), u"Page01");
  EXPECT_EQ(r.Layout(1)->GetName(), u"Page02");
  EXPECT_EQ(r.Of<TkvFlatPoly>(0).size(), 1u);
  EXPECT_EQ(r.Of<TkvFlatPoly>(1).size(), 1u);
  // The page the last form feed began stays empty: the picture's load leaves it out.
  const auto picture = hpgl_test::LoadHpglPicture("IN;PD400,0;PU;\f\f\fPD0,400;PU;\f");
  ASSERT_EQ(picture->LayoutsCount(), 2);
  EXPECT_EQ(picture->GetLayout(1)->GetName(), u"Page02");
  // PG ends the page: the next entity begins another one.
  const auto pg = ReadHpgl("PD400,0;PG;PU;PD0,400;");
  EXPECT_EQ(pg.Doc->LayoutsCount(), 2);
}

TEST(HpglReader, RotationAndFrameAdvance)
{
  const auto r90 = ReadHpgl("RO90;PA0,0;PD400,0;");
  HpglExpectRun(FlatRuns(*r90.Of<TkvFlatPoly>()[0])[0], {{0, 0, 0}, {0, 10, 0}});
  const auto r180 = ReadHpgl("RO180;PD400,0;");
  HpglExpectRun(FlatRuns(*r180.Of<TkvFlatPoly>()[0])[0], {{0, 0, 0}, {-10, 0, 0}});
  // FR moves the frame by its advance.
  const auto frame = ReadHpgl("FR400;PD400,0;");
  HpglExpectRun(FlatRuns(*frame.Of<TkvFlatPoly>()[0])[0], {{0, 10, 0}, {10, 10, 0}});
}

TEST(HpglReader, PensMakeLayersAndRunsOfOneLayerShareAFlatPolyline)
{
  const auto r = ReadHpgl("SP2;PD400,0;PU0,0;PD0,400;SP3;PD400,400;SP2;PD0,0;");
  const auto flats = r.Of<TkvFlatPoly>();
  ASSERT_EQ(flats.size(), 3u);
  EXPECT_EQ(flats[0]->GetLayer()->GetName(), u"Pen 2");
  EXPECT_EQ(FlatRuns(*flats[0]).size(), 2u);
  EXPECT_EQ(flats[1]->GetLayer()->GetName(), u"Pen 3");
  EXPECT_EQ(flats[2]->GetLayer()->GetName(), u"Pen 2");
  auto* layer = EntityAs<TkvDXFLayer>(r.Doc->LayerByName(u"Pen 3"));
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(IsSameColorCAD(layer->GetColorCAD(), ColorToColorCAD(0x008000)));
}

TEST(HpglReader, PenWidthsColoursAndLineTypes)
{
  const auto one = ReadHpgl("PW0.5,3;");
  EXPECT_DOUBLE_EQ(one.Reader->Pen(3).Width, 0.5);
  EXPECT_DOUBLE_EQ(one.Reader->Pen(2).Width, 0.35);
  const auto all = ReadHpgl("PW0.5;");
  for (int pen : {0, 1, 100, 256}) EXPECT_DOUBLE_EQ(all.Reader->Pen(pen).Width, 0.5) << pen;

  EXPECT_EQ(ReadHpgl("PC3,10,20,30;PC3;").Reader->Pen(3).Color, 0x008000u);
  EXPECT_EQ(ReadHpgl("PC3,0,0,0;").Reader->Pen(3).Color, 0x1FFFFFFFu);
  EXPECT_EQ(ReadHpgl("PC9,1,2,3;").Reader->Pen(9).Color, 0x030201u);
  EXPECT_EQ(ReadHpgl("PC9,1,2;").Reader->Pen(9).Color, 0x1FFFFFFFu);

  // LT0 draws with LType_009 (dots every 10 mm): not packed into a flat polyline; LT9 is solid again.
  const auto dotted = ReadHpgl("LT0;PD400,0;LT9;PD400,400;");
  const auto polylines = dotted.Of<TkvDXFLWPolyline>();
  ASSERT_EQ(polylines.size(), 1u);
  ASSERT_NE(polylines[0]->GetLineType(), nullptr);
  EXPECT_EQ(polylines[0]->GetLineType()->GetName(), u"LType_009");
  EXPECT_EQ(dotted.Of<TkvFlatPoly>().size(), 1u);
  // The line weight is the pen width.
  const auto weighted = ReadHpgl("PW0.7;LT1;PD400,0;");
  ASSERT_EQ(weighted.Of<TkvDXFLWPolyline>().size(), 1u);
  EXPECT_DOUBLE_EQ(weighted.Of<TkvDXFLWPolyline>()[0]->GetLineWeight(), 0.7);
}

TEST(HpglReader, ArcsAndCircles)
{
  // A quarter about the origin from the pen at (400, 0): the pen ends at (0, 400).
  const auto quarter = ReadHpgl("PU400,0;AA0,0,90;");
  auto runs = FlatRuns(*quarter.Of<TkvFlatPoly>()[0]);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(runs[0].front().X, 10, 1e-6);
  EXPECT_NEAR(runs[0].front().Y, 0, 1e-6);
  EXPECT_NEAR(runs[0].back().X, 0, 1e-6);
  EXPECT_NEAR(runs[0].back().Y, 10, 1e-6);
  EXPECT_NEAR(quarter.Reader->PenPos().X, 0, 1e-6);
  EXPECT_NEAR(quarter.Reader->PenPos().Y, 400, 1e-6);

  // A negative sweep: the arc from -90 to 0 degrees; the pen ends at (0, -400).
  const auto negative = ReadHpgl("PU400,0;AA0,0,-90;");
  runs = FlatRuns(*negative.Of<TkvFlatPoly>()[0]);
  EXPECT_NEAR(runs[0].front().X, 0, 1e-6);
  EXPECT_NEAR(runs[0].front().Y, -10, 1e-6);
  EXPECT_NEAR(negative.Reader->PenPos().Y, -400, 1e-6);

  // AT through (0, 400) to (-400, 0), counter-clockwise; and the other way round (more than a half turn).
  const auto three = ReadHpgl("PU400,0;AT0,400,-400,0;");
  EXPECT_NEAR(three.Reader->PenPos().X, -400, 1e-3);
  runs = FlatRuns(*three.Of<TkvFlatPoly>()[0]);
  const TFPoint mid = runs[0][runs[0].size() / 2];
  EXPECT_NEAR(mid.X, 0, 0.2);
  EXPECT_NEAR(mid.Y, 10, 0.2);
  const auto major = ReadHpgl("PU400,0;AT0,400,0,-400;");
  runs = FlatRuns(*major.Of<TkvFlatPoly>()[0]);
  // Three quarters counter-clockwise from 0 degrees: the middle at 135 degrees.
  EXPECT_NEAR(runs[0][runs[0].size() / 2].X, -7.071, 0.2);
  EXPECT_NEAR(runs[0][runs[0].size() / 2].Y, 7.071, 0.2);

  // Fewer than three parameters: an error and nothing drawn.
  EXPECT_TRUE(ReadHpgl("AA0,0;").Reader->Error());

  // CI draws about the pen and leaves the pen up.
  const auto circle = ReadHpgl("PU400,400;PD;CI400;PD;");
  ASSERT_EQ(circle.Of<TkvFlatPoly>().size(), 1u);
  runs = FlatRuns(*circle.Of<TkvFlatPoly>()[0]);
  double far = 0;
  for (const TFPoint& p : runs[0]) far = std::max(far, std::hypot(p.X - 10, p.Y - 10));
  EXPECT_NEAR(far, 10, 1e-6);
  const auto after = ReadHpgl("PD;CI400;PA800,0;");
  EXPECT_EQ(FlatRuns(*after.Of<TkvFlatPoly>()[0]).size(), 1u);
}

TEST(HpglReader, BezierCurvesBecomeSplines)
{
  const auto one = ReadHpgl("LT1;BZ100,0,200,0,300,0;");
  const auto splines = one.Of<TkvDXFSpline>();
  ASSERT_EQ(splines.size(), 1u);
  EXPECT_EQ(splines[0]->ControlCount(), 4);
  ASSERT_EQ(splines[0]->KnotCount(), 8);
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(splines[0]->GetKnot(i), knots[i]);
  EXPECT_NEAR(splines[0]->GetControlPoint(3).X, 7.5, 1e-9);
  // Two curves: the joint point twice, knots 0 x4, 1/8 x4, 1 x4; the second curve is relative to its start in BR.
  const auto two = ReadHpgl("LT1;BR100,0,200,0,300,0,100,0,200,0,300,0;");
  const auto pair = two.Of<TkvDXFSpline>();
  ASSERT_EQ(pair.size(), 1u);
  EXPECT_EQ(pair[0]->ControlCount(), 8);
  ASSERT_EQ(pair[0]->KnotCount(), 12);
  EXPECT_DOUBLE_EQ(pair[0]->GetKnot(4), 0.125);
  EXPECT_NEAR(pair[0]->GetControlPoint(7).X, 15, 1e-9);
  EXPECT_NEAR(two.Reader->PenPos().X, 600, 1e-9);
  // A count that makes no whole curve draws nothing.
  EXPECT_TRUE(ReadHpgl("LT1;BZ100,0,200,0;").Of<TkvDXFSpline>().empty());
}

TEST(HpglReader, ScaleFactors)
{
  const auto r = ReadHpgl("SC0,100,0,100;");
  EXPECT_TRUE(r.Reader->Scaling());
  EXPECT_NEAR(r.Reader->Scale().X, 81.28, 1e-9);
  EXPECT_NEAR(r.Reader->Scale().Y, 101.6, 1e-9);
  // With scaling, user units: (100, 100) is the far corner of the page (8128 x 10160 plotter units).
  const auto drawn = ReadHpgl("SC0,100,0,100;PD100,100;");
  HpglExpectRun(FlatRuns(*drawn.Of<TkvFlatPoly>()[0])[0], {{0, 0, 0}, {203.2, 254, 0}});
  // Point factor form: one user unit is 40 plotter units.
  const auto factor = ReadHpgl("SC0,40,0,40,2;PD10,0;");
  HpglExpectRun(FlatRuns(*factor.Of<TkvFlatPoly>()[0])[0], {{0, 0, 0}, {10, 0, 0}});
  // SC without parameters ends scaling.
  EXPECT_FALSE(ReadHpgl("SC0,100,0,100;SC;").Reader->Scaling());
}

TEST(HpglReader, PolygonModeFillsAndEdges)
{
  const auto r = ReadHpgl("PM0;PD100,0,100,100;PM2;FP;FP;");
  const auto hatches = r.Of<TkvFlatHatch>();
  ASSERT_EQ(hatches.size(), 1u);
  std::vector<std::vector<int>> polygons;
  hatches[0]->ForEachPolygon([&](int, const std::vector<int>& ASizes) { polygons.push_back(ASizes); });
  ASSERT_EQ(polygons.size(), 2u);
  // The triangle closed by PM2: (0,0) (100,0) (100,100) (0,0).
  EXPECT_EQ(polygons[0], std::vector<int>{4});
  EXPECT_EQ(polygons[1], std::vector<int>{4});
  EXPECT_TRUE(r.Of<TkvFlatPoly>().empty());
  // EP edges the buffer: only pen-down points; PM1 begins a second boundary.
  const auto edged = ReadHpgl("PM0;PD400,0,400,400;PM1;PU800,0;PD1200,0,1200,400;PM2;EP;FP;");
  ASSERT_EQ(edged.Of<TkvFlatPoly>().size(), 1u);
  EXPECT_EQ(FlatRuns(*edged.Of<TkvFlatPoly>()[0]).size(), 2u);
  std::vector<std::vector<int>> sets;
  edged.Of<TkvFlatHatch>()[0]->ForEachPolygon([&](int, const std::vector<int>& ASizes) { sets.push_back(ASizes); });
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].size(), 2u);
  // A pen lifted before PM2 leaves the outline open (two points stay two).
  const auto open = ReadHpgl("PM0;PD400,0;PU;PM2;EP;");
  ASSERT_EQ(open.Of<TkvFlatPoly>().size(), 1u);
  EXPECT_EQ(FlatRuns(*open.Of<TkvFlatPoly>()[0])[0].size(), 2u);
  const auto closed = ReadHpgl("PM0;PD400,0;PM2;EP;");
  EXPECT_EQ(FlatRuns(*closed.Of<TkvFlatPoly>()[0])[0].size(), 3u);
  // Fills lie beneath the line work drawn before them.
  const auto order = ReadHpgl("PD400,0;PU;RA800,800;");
  const auto entities = order.Entities();
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_NE(dynamic_cast<TkvFlatHatch*>(entities[0]), nullptr);
  EXPECT_NE(dynamic_cast<TkvFlatPoly*>(entities[1]), nullptr);
}

TEST(HpglReader, ShadingLightensFills)
{
  const auto r = ReadHpgl("SP2;FT10,50;RA400,400;");
  EXPECT_FLOAT_EQ(static_cast<float>(r.Reader->Shading()), 0.5f);
  const auto hatches = r.Of<TkvFlatHatch>();
  ASSERT_EQ(hatches.size(), 1u);
  // Pen 2 is red (0x0000FF): half-way to white gives 0x7F7FFF.
  EXPECT_TRUE(IsSameColorCAD(hatches[0]->GetColorCAD(), ColorToColorCAD(0x7F7FFF)));
}

TEST(HpglReader, LabelsSplitAtLineEnds)
{
  const auto r = ReadHpgl(std::string("PA400,400;LBAB\r\nCD\x03;"));
  const auto texts = r.Of<TkvDXFText>();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->GetText(), u"AB");
  EXPECT_EQ(texts[1]->GetText(), u"CD");
  EXPECT_NEAR(texts[0]->GetPoint().X, 10, 1e-9);
  EXPECT_NEAR(texts[1]->GetPoint().X, 10, 1e-9);
  // The line feed moves one line down.
  EXPECT_NEAR(texts[1]->GetPoint().Y, texts[0]->GetPoint().Y - 1.5 * texts[0]->GetHeight(), 1e-6);
  // DT changes the terminator; SI sets the height in centimetres (10.5 mm per cm).
  const auto sized = ReadHpgl("SI0.2,0.4;DT#;LBHello#PD;");
  ASSERT_EQ(sized.Of<TkvDXFText>().size(), 1u);
  EXPECT_EQ(sized.Of<TkvDXFText>()[0]->GetText(), u"Hello");
  EXPECT_NEAR(sized.Of<TkvDXFText>()[0]->GetHeight(), 4.2, 1e-4);
  EXPECT_GT(sized.Reader->PenPos().X, 0);
}

TEST(HpglReader, EncodedPolylines)
{
  // 8-bit mode: "=" absolute, then (10, 20) as v = 20 and 40: one terminator byte each (191 + v).
  const auto r = ReadHpgl(std::string("PE=") + char(191 + 20) + char(191 + 40) + char(191 + 20) + char(191 + 0) +
                          ";");
  ASSERT_EQ(r.Of<TkvFlatPoly>().size(), 1u);
  HpglExpectRun(FlatRuns(*r.Of<TkvFlatPoly>()[0])[0], {{0, 0, 0}, {0.25, 0.5, 0}, {0.5, 0.5, 0}});
  // A move ("<") starts a new run; a pen (":") is selected; a negative value has the low bit set.
  const auto moved = ReadHpgl(std::string("PE:") + char(191 + 4) + "<" + char(191 + 40) + char(191 + 0) +
                              char(191 + 21) + char(191 + 0) + ";");
  EXPECT_EQ(moved.Reader->CurrentPen(), 2);
  ASSERT_EQ(moved.Of<TkvFlatPoly>().size(), 1u);
  HpglExpectRun(FlatRuns(*moved.Of<TkvFlatPoly>()[0])[0], {{0.5, 0, 0}, {0.25, 0, 0}});
  // 7-bit mode with a two-byte number: 100 = 4 + 3 x 32 as digit (63 + 4) then terminator (95 + 3).
  const auto seven = ReadHpgl(std::string("PE7=") + char(63 + 4) + char(95 + 3) + char(95 + 0) + ";");
  HpglExpectRun(FlatRuns(*seven.Of<TkvFlatPoly>()[0])[0], {{0, 0, 0}, {1.25, 0, 0}});
  // A byte below 63 where a digit is expected: nothing is drawn, reading goes on after ";".
  const auto failed = ReadHpgl(std::string("PE=") + char(100) + "!" + char(200) + ";SP3;");
  EXPECT_TRUE(failed.Of<TkvFlatPoly>().empty());
  EXPECT_EQ(failed.Reader->CurrentPen(), 3);
}

TEST(HpglReader, ClipWindowKeepsOnlyWhatCrossesIt)
{
  // Inside the window: dissolved into the page.
  const auto inside = ReadHpgl("IW0,0,4000,4000;PD400,400;");
  EXPECT_EQ(inside.Of<TkvCADClipInsert>().size(), 0u);
  EXPECT_EQ(inside.Of<TkvFlatPoly>().size(), 1u);
  // Crossing it: a clipped reference of a block named "$" and eight hexadecimal digits.
  const auto crossing = ReadHpgl("IW0,0,400,400;PD800,800;IW;PD0,0;");
  const auto clips = crossing.Of<TkvCADClipInsert>();
  ASSERT_EQ(clips.size(), 1u);
  ASSERT_NE(clips[0]->GetBlock(), nullptr);
  const UnicodeString name = clips[0]->GetBlock()->GetName();
  EXPECT_EQ(name.size(), 9u);
  EXPECT_EQ(name[0], u'$');
  EXPECT_NEAR(clips[0]->GetClipBox().Right, 10, 1e-9);
  EXPECT_EQ(crossing.Of<TkvFlatPoly>().size(), 1u);
}

TEST(HpglReader, JobLanguageMakesPlotSettings)
{
  const auto r = ReadHpgl("\x1B%-12345X@PJL SET PAPERWIDTH=7200\r\n@PJL SET PAPERLENGTH=10800\r\n"
                          "@PJL SET ORIENTATION=PORTRAIT\r\n@PJL ENTER LANGUAGE=HPGL2\r\n\x1B%0BPD400,0;");
  EXPECT_NEAR(r.Reader->Page().X, 7200 * 1.411, 1e-6);
  EXPECT_NEAR(r.Reader->Page().Y, 10800 * 1.411, 1e-6);
  ASSERT_EQ(r.Of<TkvFlatPoly>().size(), 1u);
  TkvDXFPlotSettings* settings = r.Layout(0)->GetPlotSettings();
  ASSERT_NE(settings, nullptr);
  const TkvPlotSettingsData& data = settings->GetPlotSettingsData();
  EXPECT_EQ(data.PrintOrConfigName, u"DWF6 ePlot.pc3");
  EXPECT_EQ(static_cast<int>(data.PlotRotation), 1);
  EXPECT_NEAR(data.PlotPaperSize.X, 7200 * 0.035, 1e-9);
  EXPECT_NEAR(data.PlotPaperSize.Y, 10800 * 0.035, 1e-9);
  EXPECT_EQ(data.ShadePlotCustomDPI, 300);
}

}  // namespace hpgl_reader_test
