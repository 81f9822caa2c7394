// What spline data keeps on every route: the spline edges of hatch boundaries, a HELIX written as a SPLINE, a
// SPLINE whose knots or degree the file left out, a spline's tolerances, tangents and flags; and a hatch's doubled
// pattern and a path without edges. Each case is a small drawing as DXF text, read, written as R2000 and R2013
// DXF and read, and written as DWG and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvSplines.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvHelix.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionTessellator.h"
#include "foundation/kvFunctionText.h"

namespace kept_curves {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::TGroups;

// A drawing of that $ACADVER whose model space holds the entities given.
std::string DrawingOf(const std::string& AVersion, const TGroups& AEntities)
{
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                 Section("ENTITIES", AEntities)});
}

// A SPLINE record of that handle, flags, degree, knots, control points (10, 20, 30), weights and fit points (11, 21,
// 31), with the counts 72, 73 and 74 they give.
TGroups SplineRecord(const std::string& AHandle, int AFlags, int ADegree, const std::vector<double>& AKnots,
                     const std::vector<TFPoint>& AControls, const std::vector<double>& AWeights,
                     const std::vector<TFPoint>& AFit = {})
{
  TGroups out = {{0, "SPLINE"},  {5, AHandle}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSpline"},
                 {70, std::to_string(AFlags)}, {71, std::to_string(ADegree)}, {72, std::to_string(AKnots.size())},
                 {73, std::to_string(AControls.size())}, {74, std::to_string(AFit.size())}};
  for (const double knot : AKnots) out.push_back({40, std::to_string(knot)});
  for (size_t i = 0; i < AControls.size(); ++i) {
    out.insert(out.end(), {{10, std::to_string(AControls[i].X)}, {20, std::to_string(AControls[i].Y)},
                           {30, std::to_string(AControls[i].Z)}});
    if (i < AWeights.size()) out.push_back({41, std::to_string(AWeights[i])});
  }
  for (const TFPoint& p : AFit)
    out.insert(out.end(), {{11, std::to_string(p.X)}, {21, std::to_string(p.Y)}, {31, std::to_string(p.Z)}});
  return out;
}

// The point of the B-spline at parameter AT (knots clamped at both ends, AT within them).
TFPoint CurveAt(const std::vector<TFPoint>& AControls, const std::vector<double>& AKnots, int ADegree, double AT)
{
  const int n = static_cast<int>(AControls.size());
  int span = ADegree;
  while (span < n - 1 && AKnots[size_t(span + 1)] <= AT) ++span;
  std::vector<double> basis(size_t(ADegree + 1));
  BSplineBasis(AKnots.data(), span, ADegree, AT, basis.data());
  TFPoint p{};
  for (int i = 0; i <= ADegree; ++i) p = SumFPoints(p, ScalePoint(AControls[size_t(span - ADegree + i)], basis[size_t(i)]));
  return p;
}

// The drawing written as DXF of that version, which the writer warns nothing of; ASpline gets its one SPLINE record
// (empty when it has another count).
std::string WrittenWithoutWarning(TkvCADImage& APicture, TkvDWGVersion AVersion, std::vector<dxftest::TGroup>& ASpline)
{
  std::vector<std::string> warnings;
  std::string written = dxftest::Write(APicture, AVersion, &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  const auto records = dxftest::Records(dxftest::Groups(written), "SPLINE");
  EXPECT_EQ(records.size(), 1u);
  ASpline = records.size() == 1 ? records[0] : std::vector<dxftest::TGroup>{};
  return written;
}

// The model-space entity of that handle; nil when none.
TkvDXFEntity* EntityOf(TkvCADImage& APicture, uint64_t AHandle)
{
  const TkvDXFEntity* model = APicture.GetConverter()->GetSection(csEntities);
  for (int i = 0; model && i < model->GetCount(); ++i)
    if (model->GetEntity(i)->GetHandle() == AHandle) return model->GetEntity(i);
  return nullptr;
}

// The routes of a drawing: the read itself, R2000 and R2013 DXF, R2000 DWG; AFitData says whether the route's
// format holds the fit data of a hatch's spline edge (R2010 and later).
void ForEveryRoute(const std::string& ADxf, const std::function<void(TkvCADImage&, bool AFitData)>& ACheck)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(ADxf).release());
  {
    SCOPED_TRACE("DXF read");
    ACheck(*read, true);
  }
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(version == acR2000 ? "written as R2000 DXF and read" : "written as R2013 DXF and read");
    ACheck(*dxftest::ThroughDXF(*read, version), version >= acR2010);
  }
  {
    SCOPED_TRACE("written as DWG and read");
    ACheck(*dxftest::ThroughDWG(*read), false);
  }
}

// A HATCH with one edge path: a cubic spline edge (rational or not, with two fit points and their tangents in the
// R2010 form) and a line edge closing it; then a LINE, which a reader that loses its place in the hatch swallows.
TGroups HatchWithSplineEdge(bool ARational)
{
  TGroups out{{0, "HATCH"}, {5, "A1"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"},
              {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {2, "SOLID"}, {70, "1"}, {71, "0"}, {91, "1"},
              {92, "1"}, {93, "2"}, {72, "4"}, {94, "3"}, {73, ARational ? "1" : "0"}, {74, "0"}, {95, "8"},
              {96, "4"}};
  for (const char* knot : {"0", "0", "0", "0", "1", "1", "1", "1"}) out.push_back({40, knot});
  const char* weights[] = {"1", "0.5", "2", "1"};
  const char* xs[] = {"0", "10", "30", "40"};
  const char* ys[] = {"0", "20", "20", "0"};
  for (int i = 0; i < 4; ++i) {
    out.insert(out.end(), {{10, xs[i]}, {20, ys[i]}});
    if (ARational) out.push_back({42, weights[i]});
  }
  out.insert(out.end(), {{97, "2"}, {11, "0"}, {21, "0"}, {11, "40"}, {21, "0"}, {12, "1"}, {22, "2"}, {13, "1"},
                         {23, "-2"}});
  out.insert(out.end(), {{72, "1"}, {10, "40"}, {20, "0"}, {11, "0"}, {21, "0"}, {97, "0"}, {75, "0"}, {76, "1"},
                         {98, "0"}});
  out.insert(out.end(), {{0, "LINE"}, {5, "B1"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"}, {10, "1"},
                         {20, "2"}, {30, "0"}, {11, "3"}, {21, "4"}, {31, "0"}});
  return out;
}

TEST(DXFKeptCurves, HatchSplineEdgesKeepWhatTheyHold)
{
  // Degree, rational bit, weights, knots and control points on every route; the fit points and tangents wherever
  // the format holds them; the LINE after the hatch survives (a missing fit-point count once made readers take the
  // path's end for fit data and swallow it).
  for (const bool rational : {true, false}) {
    SCOPED_TRACE(rational ? "rational" : "not rational");
    ForEveryRoute(DrawingOf("AC1024", HatchWithSplineEdge(rational)), [&](TkvCADImage& APicture, bool AFitData) {
      EXPECT_TRUE(EntityAs<TkvDXFLine>(EntityOf(APicture, 0xB1)));
      const auto* hatch = EntityAs<TkvCADCurvePolygon>(EntityOf(APicture, 0xA1));
      ASSERT_TRUE(hatch);
      ASSERT_EQ(hatch->BoundaryDataCount(), 1);
      const Tkv2DBoundaryList& path = *hatch->GetBoundaryData(0);
      ASSERT_EQ(path.Count(), 2);
      const auto* spline = dynamic_cast<const Tkv2DSpline*>(path[0]);
      ASSERT_TRUE(spline);
      EXPECT_EQ(spline->GetDegree(), 3);
      EXPECT_EQ(spline->GetRational(), rational);
      EXPECT_FALSE(spline->GetPeriodic());
      EXPECT_EQ(spline->GetKnotsCount(), 8);
      ASSERT_EQ(spline->GetControlsCount(), 4);
      EXPECT_EQ(spline->GetControl(1), (TF2DPoint{10, 20}));
      if (rational) {
        ASSERT_EQ(spline->GetWeightsCount(), 4);
        EXPECT_EQ((*spline->Weights())[1], 0.5);
        EXPECT_EQ((*spline->Weights())[2], 2);
      } else {
        EXPECT_EQ(spline->GetWeightsCount(), 0);
      }
      if (AFitData) {
        ASSERT_EQ(spline->GetFitPointsCount(), 2);
        EXPECT_EQ(spline->GetFitPoint(1), (TF2DPoint{40, 0}));
        EXPECT_EQ(spline->GetStartTangent(), (TF2DPoint{1, 2}));
        EXPECT_EQ(spline->GetEndTangent(), (TF2DPoint{1, -2}));
      }
      EXPECT_TRUE(dynamic_cast<const Tkv2DLine*>(path[1]));
    });
  }
}

TEST(DXFKeptCurves, HatchSplineEdgeGroupsOfEachVersion)
{
  // The groups of the spline edge as written: 73 the rational bit, a 42 after each control point; from R2010 on the
  // fit-point count (97), the fit points and the tangents before the path's own 97. Before R2010 the fit data is
  // left out with a warning that counts the edges.
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(DrawingOf("AC1024", HatchWithSplineEdge(true))).release());
  struct Case {
    TkvDWGVersion Version;
    std::vector<int> Codes;
    std::vector<std::string> Warnings;
  };
  const std::vector<int> edge = {72, 94, 73, 74, 95, 96, 40, 40, 40, 40, 40, 40, 40, 40, 10, 20, 42, 10,
                                 20, 42, 10, 20, 42, 10, 20, 42};
  std::vector<int> withFit = edge;
  withFit.insert(withFit.end(), {97, 11, 21, 11, 21, 12, 22, 13, 23});
  const std::vector<std::string> leftOut = {
      "the fit data (fit points and end tangents) of 1 spline edge(s) of 1 hatch(es) was left out: DXF before R2010 "
      "holds none (the edges keep their control points and knots)"};
  for (const Case& c : {Case{acR2000, edge, leftOut}, Case{acR2007, edge, leftOut}, Case{acR2013, withFit, {}}}) {
    SCOPED_TRACE(c.Version);
    std::vector<std::string> warnings;
    const auto hatches = dxftest::Records(dxftest::Groups(dxftest::Write(*read, c.Version, &warnings)), "HATCH");
    EXPECT_EQ(warnings, c.Warnings);
    ASSERT_EQ(hatches.size(), 1u);
    std::vector<int> codes;
    bool inEdge = false;
    for (const dxftest::TGroup& g : hatches[0]) {
      if (g.Code == 72 && g.Value == "4") inEdge = true;
      if (g.Code == 72 && g.Value == "1") break;
      if (inEdge) codes.push_back(g.Code);
    }
    EXPECT_EQ(codes, c.Codes);
    EXPECT_EQ(dxftest::ValueOf(hatches[0], 73), "1");
  }
}

TEST(DXFKeptCurves, AHelixWrittenAsASplineHasItsOwnTangentsOrNone)
{
  // A helix of radius 20 round the Z axis, two turns of height 10. Its 12 is the axis vector, no tangent of the
  // spline: written as a SPLINE its tangents are the helix's own (mostly along Y at its start on the X axis, rising
  // 10 in a turn of 125.7), and through DWG its curve keeps to the radius (it once left its first point along the
  // axis and ran up to 1.32 off).
  const TGroups helix = {{0, "HELIX"}, {5, "C1"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSpline"}, {70, "0"},
                         {71, "3"}, {72, "0"}, {73, "0"}, {74, "0"}, {100, "AcDbHelix"}, {90, "29"}, {91, "63"},
                         {10, "0"}, {20, "0"}, {30, "0"}, {11, "20"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "0"},
                         {32, "1"}, {40, "20"}, {41, "2"}, {42, "10"}, {290, "1"}, {280, "1"}};
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(DrawingOf("AC1024", helix)).release());
  const auto* model = EntityAs<TkvCADHelix>(EntityOf(*read, 0xC1));
  ASSERT_TRUE(model);
  const double rise = 10 / (2 * 3.14159265358979323846 * 20);
  const TFPoint start = model->GetBeginningTangent(), end = model->GetEndingTangent();
  EXPECT_NEAR(start.X, 0, 1e-12);
  EXPECT_NEAR(start.Y, 1 / std::sqrt(1 + rise * rise), 1e-12);
  EXPECT_NEAR(start.Z, rise / std::sqrt(1 + rise * rise), 1e-12);
  EXPECT_NEAR(end.X, start.X, 1e-9);  // two whole turns: the same direction at the end
  EXPECT_NEAR(end.Y, start.Y, 1e-9);
  // The helix's own data (axis, radius, turns, height) is not written: each writer says so.
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(version);
    std::vector<std::string> warnings;
    const auto splines = dxftest::Records(dxftest::Groups(dxftest::Write(*read, version, &warnings)), "SPLINE");
    ASSERT_EQ(splines.size(), 1u);
    EXPECT_NEAR(std::stod(dxftest::ValueOf(splines[0], 32)), start.Z, 1e-12);
    EXPECT_NEAR(std::stod(dxftest::ValueOf(splines[0], 33)), end.Z, 1e-12);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                         version < acR2007 ? "1 HELIX entity was written as what it draws: the version written holds "
                                             "no HELIX"
                                           : "1 HELIX entity was written as what it draws: the writer writes a helix "
                                             "as its spline"),
              1);
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                       "1 HELIX entity was written as what it draws: the version written holds no HELIX"),
            1);
  const auto* spline = EntityAs<TkvDXFSpline>(EntityOf(*dwg, 0xC1));
  ASSERT_TRUE(spline);
  ASSERT_GT(spline->PointCount(), 32);
  double worst = 0;
  for (int i = 0; i < spline->PointCount(); ++i) {
    const TFPoint p = spline->GetPolyPoint(i);
    worst = std::max(worst, std::fabs(std::hypot(p.X, p.Y) - 20));
  }
  EXPECT_LT(worst, 0.01);
}

TEST(DXFKeptCurves, ASplineWithoutItsKnotsGetsClampedUniformOnes)
{
  // 72 declares 11 knots, no 40 follows: the read makes the clamped uniform knots of 7 control points of degree 3
  // and says so; every route keeps them (the DXF writers once wrote 72 0, which checkers delete).
  TGroups spline = {{0, "SPLINE"}, {5, "D1"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSpline"}, {70, "8"},
                    {71, "3"}, {72, "11"}, {73, "7"}, {74, "0"}};
  for (int i = 0; i < 7; ++i)
    spline.insert(spline.end(), {{10, std::to_string(i * 10)}, {20, std::to_string(i % 2 * 5)}, {30, "0"}});
  const std::string dxf = DrawingOf("AC1015", spline);
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  EXPECT_EQ(dxfrtest::WarningsOf(*read),
            (std::vector<std::string>{"SPLINE D1 declares 11 knots and gives none: its 7 control points were given "
                                      "clamped uniform knots"}));
  const std::vector<double> knots = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
  ForEveryRoute(dxf, [&](TkvCADImage& APicture, bool) {
    const auto* s = EntityAs<TkvDXFSpline>(EntityOf(APicture, 0xD1));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->ControlCount(), 7);
    std::vector<double> got;
    for (int i = 0; i < s->KnotCount(); ++i) got.push_back(s->GetKnot(i));
    EXPECT_EQ(got, knots);
    // The curve runs from the first control point to the last.
    ASSERT_GT(s->PointCount(), 1);
    EXPECT_NEAR(s->GetPolyPoint(s->PointCount() - 1).X, 60, 1e-9);
  });
  const auto written = dxftest::Records(dxftest::Groups(dxftest::Write(*read, acR2013)), "SPLINE");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(dxftest::ValueOf(written[0], 72), "11");
}


TEST(DXFKeptCurves, ASplineOfFitPointsAloneIsWrittenWithTheControlFrameTheyGive)
{
  // A cubic SPLINE that holds fit points and no knots or control points (72 0, 73 0): written with 72 and 73 0 most
  // readers drop it. It goes out with the knots and control points of the chord-length cubic through its fit
  // points, which the model draws, and its fit points beside them; a repeated fit point is taken once, for the frame
  // and among the fit points written.
  struct Case {
    const char* Name;
    std::vector<TFPoint> Fit;
    bool Tangents;
  };
  const std::vector<TFPoint> fit = {{0, 0, 0}, {10, 5, 0}, {20, -3, 0}, {35, 4, 0}, {50, 0, 0}};
  std::vector<TFPoint> repeated = fit;
  repeated.insert(repeated.begin() + 2, repeated[2]);
  for (const Case& c : {Case{"natural ends", fit, false}, Case{"end tangents", fit, true},
                        Case{"a repeated fit point", repeated, false}}) {
    SCOPED_TRACE(c.Name);
    TGroups spline = {{0, "SPLINE"}, {5, "E1"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSpline"}, {70, "8"},
                      {71, "3"}, {72, "0"}, {73, "0"}, {74, std::to_string(c.Fit.size())}};
    if (c.Tangents) spline.insert(spline.end(), {{12, "0"}, {22, "1"}, {32, "0"}, {13, "1"}, {23, "0"}, {33, "0"}});
    for (const TFPoint& p : c.Fit)
      spline.insert(spline.end(), {{11, std::to_string(p.X)}, {21, std::to_string(p.Y)}, {31, "0"}});
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(DrawingOf("AC1015", spline)).release());
    for (const TkvDWGVersion version : {acR13, acR2000, acR2013}) {
      SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
      const std::string written = dxftest::Write(*read, version);
      const auto records = dxftest::Records(dxftest::Groups(written), "SPLINE");
      ASSERT_EQ(records.size(), 1u);
      // Five distinct fit points: a clamped cubic of seven control points and eleven knots.
      EXPECT_EQ(dxftest::ValueOf(records[0], 72), "11");
      EXPECT_EQ(dxftest::ValueOf(records[0], 73), "7");
      EXPECT_EQ(dxftest::ValueOf(records[0], 74), std::to_string(fit.size()));
      // Read back, the spline is drawn by that frame: from the first fit point to the last, through every other.
      TObjectPtr<TkvCADdxfImage> back = dxfrtest::LoadDXF(written);
      const auto* s = EntityAs<TkvDXFSpline>(EntityOf(*back, 0xE1));
      ASSERT_TRUE(s);
      ASSERT_EQ(s->ControlCount(), 7);
      ASSERT_EQ(s->FitCount(), static_cast<int>(fit.size()));
      ASSERT_GT(s->PointCount(), 10);
      EXPECT_LT(PointDistanceSquared(s->GetPolyPoint(0), fit.front()), 1e-18);
      EXPECT_LT(PointDistanceSquared(s->GetPolyPoint(s->PointCount() - 1), fit.back()), 1e-18);
      for (const TFPoint& p : fit) {
        double nearest = 1e300;
        for (int i = 0; i < s->PointCount(); ++i)
          nearest = std::min(nearest, PointDistanceSquared(s->GetPolyPoint(i), p));
        EXPECT_LT(std::sqrt(nearest), 1e-6) << p.X << "," << p.Y;
      }
      if (c.Tangents) {  // leaving along +Y, arriving along +X: the end legs of the control frame
        const TFPoint first = SubtractPoint(s->GetControlPoint(1), s->GetControlPoint(0));
        const TFPoint last = SubtractPoint(s->GetControlPoint(6), s->GetControlPoint(5));
        EXPECT_TRUE(std::fabs(first.X) < 1e-9 && first.Y > 0) << first.X << "," << first.Y;
        EXPECT_TRUE(std::fabs(last.Y) < 1e-9 && last.X > 0) << last.X << "," << last.Y;
      }
    }
  }
}

TEST(DXFKeptCurves, SplinesOfEveryDegreeKeepTheirControlPointsKnotsAndWeights)
{
  // A spline of a degree other than 3 goes out as it is on every route, with no warning: a degree-4 spline of six
  // control points and eleven knots was once written as 50 fit points along its curve, with no knots or control
  // points, because it held more knots than a cubic of six control points takes.
  struct Case {
    const char* Name;
    int Flags;
    int Degree;
    std::vector<double> Knots;
    std::vector<TFPoint> Controls;
    std::vector<double> Weights;
  };
  const std::vector<TFPoint> six = {{0, 0, 0}, {10, 20, 0}, {30, 30, 0}, {50, 10, 0}, {70, 40, 0}, {90, 0, 0}};
  const Case cases[] = {
      {"degree 4", 8, 4, {0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2}, six, {}},
      {"degree 5, open knots", 8, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, six, {}},
      {"degree 2, rational", 12, 2, {0, 0, 0, 1, 2, 3, 4, 4, 4}, six, {1, 0.5, 2, 1, 0.25, 1}},
      {"degree 1", 8, 1, {0, 0, 1, 2, 3, 4, 5, 5}, six, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto check = [&](TkvCADImage& APicture) {
      const auto* s = EntityAs<TkvDXFSpline>(EntityOf(APicture, 0xF1));
      ASSERT_TRUE(s);
      EXPECT_EQ(s->GetDegree(), c.Degree);
      EXPECT_EQ(s->FitCount(), 0);
      ASSERT_EQ(s->ControlCount(), static_cast<int>(c.Controls.size()));
      for (int i = 0; i < s->ControlCount(); ++i) EXPECT_EQ(s->GetControlPoint(i), c.Controls[size_t(i)]) << i;
      std::vector<double> knots, weights;
      for (int i = 0; i < s->KnotCount(); ++i) knots.push_back(s->GetKnot(i));
      for (int i = 0; i < s->WeightCount(); ++i) weights.push_back(s->GetWeight(i));
      EXPECT_EQ(knots, c.Knots);
      EXPECT_EQ(weights, c.Weights);
      EXPECT_EQ(s->GetFlags() & SplineFlagRational, c.Flags & SplineFlagRational);
    };
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(
        DrawingOf("AC1015", SplineRecord("F1", c.Flags, c.Degree, c.Knots, c.Controls, c.Weights))).release());
    ASSERT_TRUE(dxfrtest::WarningsOf(*read).empty());
    check(*read);
    for (const TkvDWGVersion version : {acR13, acR2000, acR2007, acR2013}) {
      SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
      std::vector<dxftest::TGroup> spline;
      const std::string written = WrittenWithoutWarning(*read, version, spline);
      EXPECT_FALSE(dxftest::HasCode(spline, 11));
      check(*dxfrtest::LoadDXF(written));
    }
    // Through DWG, and that drawing written as DXF again.
    std::vector<std::string> warnings;
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read, &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    check(*dwg);
    const std::string again = dxftest::Write(*dwg, acR2013, &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    check(*dxfrtest::LoadDXF(again));
  }
}

TEST(DXFKeptCurves, ASplineOfFitPointsAloneOfAnyDegreeIsWrittenWithTheFrameOfItsDegree)
{
  // A spline of degree 1, 2, 4 or 5 held by its fit points alone was written with no knots or control points (72 0,
  // 73 0), which most readers do not draw. It goes out with the knots and control points of the curve of its degree
  // through its fit points (an end tangent as its end derivative), which the model draws too: read back, the
  // drawing is the same; through DWG the reader makes the same frame.
  const std::vector<TFPoint> fit = {{0, 0, 0}, {10, 5, 0}, {20, -3, 0}, {35, 4, 0}, {50, 0, 0}, {60, 8, 0}};
  struct Case {
    int Degree;
    bool Tangents;
    int Controls;  // the fit points, and one more for each tangent the degree takes
  };
  for (const Case& c : {Case{1, false, 6}, Case{1, true, 6}, Case{2, false, 6}, Case{2, true, 8}, Case{4, false, 6},
                        Case{4, true, 8}, Case{5, true, 8}}) {
    SCOPED_TRACE("degree " + std::to_string(c.Degree) + (c.Tangents ? ", end tangents" : ""));
    TGroups spline = SplineRecord("E1", 8, c.Degree, {}, {}, {}, fit);
    if (c.Tangents) spline.insert(spline.end(), {{12, "0"}, {22, "1"}, {32, "0"}, {13, "1"}, {23, "0"}, {33, "0"}});
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(DrawingOf("AC1015", spline)).release());
    const auto* source = EntityAs<TkvDXFSpline>(EntityOf(*read, 0xE1));
    ASSERT_TRUE(source);
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
      std::vector<dxftest::TGroup> record;
      const std::string written = WrittenWithoutWarning(*read, version, record);
      EXPECT_EQ(dxftest::ValueOf(record, 71), std::to_string(c.Degree));
      EXPECT_EQ(dxftest::ValueOf(record, 73), std::to_string(c.Controls));
      EXPECT_EQ(dxftest::ValueOf(record, 72), std::to_string(c.Controls + c.Degree + 1));
      TObjectPtr<TkvCADdxfImage> back = dxfrtest::LoadDXF(written);
      const auto* s = EntityAs<TkvDXFSpline>(EntityOf(*back, 0xE1));
      ASSERT_TRUE(s);
      ASSERT_EQ(s->ControlCount(), c.Controls);
      std::vector<double> knots;
      std::vector<TFPoint> controls;
      for (int i = 0; i < s->KnotCount(); ++i) knots.push_back(s->GetKnot(i));
      for (int i = 0; i < s->ControlCount(); ++i) controls.push_back(s->GetControlPoint(i));
      // The curve passes through each fit point at its chord-length parameter.
      double at = 0;
      for (size_t i = 0; i < fit.size(); ++i) {
        if (i > 0) at += std::sqrt(PointDistanceSquared(fit[i], fit[i - 1]));
        EXPECT_LT(std::sqrt(PointDistanceSquared(CurveAt(controls, knots, c.Degree, at), fit[i])), 1e-9) << i;
      }
      if (c.Tangents && c.Degree > 1) {  // leaving along +Y, arriving along +X: the end legs of the frame
        const TFPoint first = SubtractPoint(controls[1], controls[0]);
        const TFPoint last = SubtractPoint(controls.back(), controls[controls.size() - 2]);
        EXPECT_TRUE(std::fabs(first.X) < 1e-9 && first.Y > 0) << first.X << "," << first.Y;
        EXPECT_TRUE(std::fabs(last.Y) < 1e-9 && last.X > 0) << last.X << "," << last.Y;
      }
      // The model drew the spline read as the curve it was written as.
      ASSERT_EQ(s->PointCount(), source->PointCount());
      for (int i = 0; i < s->PointCount(); ++i)
        EXPECT_LT(std::sqrt(PointDistanceSquared(s->GetPolyPoint(i), source->GetPolyPoint(i))), 1e-9) << i;
    }
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read);
    const auto* s = EntityAs<TkvDXFSpline>(EntityOf(*dwg, 0xE1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetDegree(), c.Degree);
    EXPECT_EQ(s->FitCount(), static_cast<int>(fit.size()));
    EXPECT_EQ(s->ControlCount(), c.Controls);
  }
}

TEST(DXFKeptCurves, ASplineTheWritersCannotKeepAsItIsSaysSo)
{
  // Where no frame of the spline's degree passes through its fit points (a degree of 12, which no tessellation
  // draws; five fit points for a curve of degree 5, which takes six control points at least) it goes out by its
  // fit points alone, with a warning; a spline with more knots than its degree and control points take goes out by
  // the points of what it draws, with a warning, on both writers. An R2000 DWG holds no flags: a reader gives a
  // spline it holds by fit points those of one made so (32, 1024), where these are planar (8) alone, which the DWG
  // writer says.
  const std::vector<TFPoint> fit = {{0, 0, 0}, {10, 5, 0}, {20, -3, 0}, {35, 4, 0}, {50, 0, 0}};
  std::vector<TFPoint> controls = fit;
  controls.insert(controls.end(), {{60, 8, 0}, {70, 0, 0}});
  const std::string flags =
      "the flags of 1 spline were left out: the version written holds none, and a reader takes them from the "
      "spline's form and points";
  struct Case {
    const char* Name;
    TGroups Spline;
    std::string DxfWarning;
    std::vector<std::string> DwgWarnings;
  };
  const Case cases[] = {
      {"degree 12", SplineRecord("E1", 8, 12, {}, {}, {}, fit),
       "SPLINE E1 of degree 12 holds 5 fit points and no control points, and no curve of its degree passes through "
       "them: it was written without control points, which most readers need to draw it",
       {flags}},
      {"too few fit points", SplineRecord("E1", 8, 5, {}, {}, {}, fit),
       "SPLINE E1 of degree 5 holds 5 fit points and no control points, and no curve of its degree passes through "
       "them: it was written without control points, which most readers need to draw it",
       {flags}},
      {"too many knots", SplineRecord("E1", 8, 3, {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5, 5}, controls, {}),
       "SPLINE E1 holds 13 knots for 7 control points of degree 3: it was written as fit points along the curve it "
       "draws",
       {"SPLINE E1 holds 13 knots for 7 control points of degree 3: it was written by points along the curve it "
        "draws",
        flags}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(DrawingOf("AC1015", c.Spline)).release());
    std::vector<std::string> warnings;
    const auto records = dxftest::Records(dxftest::Groups(dxftest::Write(*read, acR2013, &warnings)), "SPLINE");
    EXPECT_EQ(warnings, std::vector<std::string>{c.DxfWarning});
    ASSERT_EQ(records.size(), 1u);
    if (c.DwgWarnings.size() == 1) {
      EXPECT_EQ(dxftest::ValueOf(records[0], 72), "0");
      EXPECT_EQ(dxftest::ValueOf(records[0], 73), "0");
      EXPECT_EQ(dxftest::ValueOf(records[0], 74), "5");
    }
    warnings.clear();
    dxftest::ThroughDWG(*read, &warnings);
    EXPECT_EQ(warnings, c.DwgWarnings);
  }
}

TEST(DXFKeptCurves, AnUnclampedSplineIsDrawnOverItsKnotRangeOnItsRoutes)
{
  // Degree 3, seven control points, knots -2 -2 -1 0 1 2 3 4 5 6 6: the curve runs from knot 3 (0) to knot 7 (4),
  // away from the first and last control points, in the model and in the polyline an R12 file holds it as.
  const std::vector<TFPoint> controls = {{0, 20, 0},  {10, 40, 0}, {20, 10, 0}, {30, 35, 0},
                                         {40, 15, 0}, {50, 45, 0}, {60, 20, 0}};
  const std::vector<double> knots = {-2, -2, -1, 0, 1, 2, 3, 4, 5, 6, 6};
  TObjectPtr<TkvCADImage> read(
      dxfrtest::LoadDXF(DrawingOf("AC1015", SplineRecord("F1", 8, 3, knots, controls, {}))).release());
  const TFPoint start = CurveAt(controls, knots, 3, 0), end = CurveAt(controls, knots, 3, 4);
  const auto* s = EntityAs<TkvDXFSpline>(EntityOf(*read, 0xF1));
  ASSERT_TRUE(s);
  ASSERT_GT(s->PointCount(), 10);
  EXPECT_LT(std::sqrt(PointDistanceSquared(s->GetPolyPoint(0), start)), 1e-9);
  EXPECT_LT(std::sqrt(PointDistanceSquared(s->GetPolyPoint(s->PointCount() - 1), end)), 1e-9);
  const auto vertices = dxftest::Records(dxftest::Groups(dxftest::Write(*read, acR12)), "VERTEX");
  ASSERT_EQ(vertices.size(), static_cast<size_t>(s->PointCount()));
  EXPECT_NEAR(std::stod(dxftest::ValueOf(vertices.front(), 10)), start.X, 1e-9);
  EXPECT_NEAR(std::stod(dxftest::ValueOf(vertices.front(), 20)), start.Y, 1e-9);
  EXPECT_NEAR(std::stod(dxftest::ValueOf(vertices.back(), 10)), end.X, 1e-9);
  EXPECT_NEAR(std::stod(dxftest::ValueOf(vertices.back(), 20)), end.Y, 1e-9);
}

TEST(DXFKeptCurves, ASplineKeepsTheNormalOfItsPlane)
{
  // The normal (210) names the plane of a planar spline; its points stand in world coordinates whatever it says. A
  // spline that gives one keeps it through the DXF writers, its points unmoved; one that gives none is written
  // without. An R2000 DWG holds no normal: the DWG writer says it left one out. (Nor flags: the two straight splines
  // say planar alone (8), where a reader finds them linear too, which the DWG writer says as well.)
  const TFPoint normal{0, -0.6, 0.8};
  TGroups tilted = {{0, "SPLINE"}, {5, "F1"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSpline"}, {210, "0"},
                    {220, "-0.6"}, {230, "0.8"}, {70, "8"}, {71, "1"}, {72, "4"}, {73, "2"}, {74, "0"},
                    {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {10, "1"}, {20, "4"}, {30, "3"}, {10, "9"},
                    {20, "8"}, {30, "6"}};
  TGroups flat = {{0, "SPLINE"}, {5, "F2"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSpline"}, {70, "8"},
                  {71, "1"}, {72, "4"}, {73, "2"}, {74, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"},
                  {10, "1"}, {20, "4"}, {30, "0"}, {10, "9"}, {20, "8"}, {30, "0"}};
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(DrawingOf("AC1015", Concat({tilted, flat}))).release());
  const auto check = [&normal](TkvCADImage& APicture) {
    const auto* s = EntityAs<TkvDXFSpline>(EntityOf(APicture, 0xF1));
    ASSERT_TRUE(s);
    EXPECT_LT(PointDistanceSquared(s->GetNormal(), normal), 1e-24);
    ASSERT_GT(s->PointCount(), 1);
    EXPECT_LT(PointDistanceSquared(s->GetPolyPoint(0), TFPoint{1, 4, 3}), 1e-24);
    EXPECT_LT(PointDistanceSquared(s->GetPolyPoint(s->PointCount() - 1), TFPoint{9, 8, 6}), 1e-24);
    const auto* f = EntityAs<TkvDXFSpline>(EntityOf(APicture, 0xF2));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetNormal(), (TFPoint{0, 0, 1}));
  };
  check(*read);
  for (const TkvDWGVersion version : {acR13, acR2000, acR2013}) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    const std::string written = dxftest::Write(*read, version);
    const auto records = dxftest::Records(dxftest::Groups(written), "SPLINE");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(dxftest::ValueOf(records[0], 220), "-0.6");
    EXPECT_EQ(dxftest::ValueOf(records[0], 230), "0.8");
    EXPECT_FALSE(dxftest::HasCode(records[1], 210));
    check(*dxfrtest::LoadDXF(written));
  }
  std::vector<std::string> warnings;
  (void)dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{"the normal of 1 spline was left out: the version written holds none "
                                                "(the points keep their places)",
                                                "the flags of 2 splines were left out: the version written holds none, "
                                                "and a reader takes them from the spline's form and points"}));
}

TEST(DXFKeptCurves, AHatchKeepsItsDoubledPatternAndAPathWithoutEdges)
{
  // A user-defined pattern doubled (77 1: its lines crossed by as many at right angles, both families given) and,
  // beside its square path, a path without edges (93 0), as one program writes them: both were dropped on every
  // route. Every route keeps both, and the writers write them.
  TGroups hatch = {{0, "HATCH"}, {5, "A1"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"},
                   {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {2, "_USER"}, {70, "0"}, {71, "0"}, {91, "2"},
                   {92, "3"}, {72, "0"}, {73, "1"}, {93, "4"}};
  for (const auto& [x, y] : {std::pair{"0", "0"}, {"10", "0"}, {"10", "10"}, {"0", "10"}})
    hatch.insert(hatch.end(), {{10, x}, {20, y}});
  hatch.insert(hatch.end(), {{97, "0"}, {92, "1"}, {93, "0"}, {97, "0"}, {75, "0"}, {76, "0"}, {52, "0"}, {41, "1"},
                             {77, "1"}, {78, "2"}, {53, "0"}, {43, "0"}, {44, "0"}, {45, "0"}, {46, "1"}, {79, "0"},
                             {53, "90"}, {43, "0"}, {44, "0"}, {45, "-1"}, {46, "0"}, {79, "0"}, {98, "0"}});
  const std::string dxf = DrawingOf("AC1015", hatch);
  ForEveryRoute(dxf, [](TkvCADImage& APicture, bool) {
    const auto* h = EntityAs<TkvCADHatch>(EntityOf(APicture, 0xA1));
    ASSERT_TRUE(h);
    ASSERT_TRUE(h->HatchPatternData());
    EXPECT_TRUE(h->HatchPatternData()->GetDoubled());
    EXPECT_EQ(h->HatchPatternData()->PatternCount(), 2);
    ASSERT_EQ(h->BoundaryDataCount(), 2);
    EXPECT_EQ(h->GetBoundaryData(0)->Count(), 1);
    EXPECT_EQ(h->GetBoundaryData(1)->Count(), 0);
  });
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  dxftest::CheckWrittenRecords(*read, "HATCH", [](const auto& AHatches) {
    ASSERT_EQ(AHatches.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(AHatches[0], 77), "1");
    EXPECT_EQ(dxftest::ValueOf(AHatches[0], 91), "2");
    EXPECT_EQ(std::count(AHatches[0].begin(), AHatches[0].end(), dxftest::TGroup{93, "0"}), 1);
  });

  // A solid fill is copied into a filled area of the same paths when read: the copy dropped the path without edges.
  const auto afterPaths = [](const auto& AGroup) { return AGroup.Code == 75; };
  TGroups solid(hatch.begin(), std::find_if(hatch.begin(), hatch.end(), afterPaths));
  for (auto& group : solid) {
    if (group.Code == 2) group.Value = "SOLID";
    if (group.Code == 70) group.Value = "1";
  }
  solid.insert(solid.end(), {{75, "0"}, {76, "1"}, {98, "0"}});
  ForEveryRoute(DrawingOf("AC1015", solid), [](TkvCADImage& APicture, bool) {
    const auto* fill = EntityAs<TkvCADCurvePolygon>(EntityOf(APicture, 0xA1));
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->GetSolidFill());
    ASSERT_EQ(fill->BoundaryDataCount(), 2);
    EXPECT_EQ(fill->GetBoundaryData(1)->Count(), 0);
  });
}

TEST(DXFKeptCurves, AFillKeepsThePatternNameItsFileGivesIt)
{
  // The pattern name of a solid fill and of a gradient as their authoring programs write them ("_SOLID"; a gradient
  // "SOLID,_O", as one program's DWG files name it) was written SOLID and GRADIENT: every route keeps it, and the
  // writers write it (a gradient written where it goes out as its first colour's solid fill, R2000, included). A fill
  // that names none is written as before.
  const auto fill = [](const std::string& AHandle, const std::string& AName, bool AGradient) {
    TGroups out{{0, "HATCH"}, {5, AHandle}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"},
                {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}};
    if (!AName.empty()) out.push_back({2, AName});
    out.insert(out.end(), {{70, "1"}, {71, "0"}, {91, "1"}, {92, "3"}, {72, "0"}, {73, "1"}, {93, "4"}});
    for (const auto& [x, y] : {std::pair{"0", "0"}, {"10", "0"}, {"10", "10"}, {"0", "10"}})
      out.insert(out.end(), {{10, x}, {20, y}});
    out.insert(out.end(), {{97, "0"}, {75, "0"}, {76, "1"}, {98, "0"}});
    if (AGradient)
      out.insert(out.end(), {{450, "1"}, {451, "0"}, {460, "0"}, {461, "0"}, {452, "0"}, {462, "1"}, {453, "2"},
                             {463, "0"}, {63, "5"}, {421, "255"}, {463, "1"}, {63, "2"}, {421, "16776960"},
                             {470, "LINEAR"}});
    return out;
  };
  const std::string dxf = DrawingOf("AC1018", Concat({fill("A1", "SOLID,_O", true), fill("A2", "_SOLID", false),
                                                      fill("A3", "", true), fill("A4", "", false)}));
  const auto name = [](TkvCADImage& APicture, uint64_t AHandle) {
    const auto* polygon = EntityAs<TkvCADPolyPolygon>(EntityOf(APicture, AHandle));
    return polygon ? UnicodeToUtf8(polygon->GetHatchName()) : std::string("<none>");
  };
  ForEveryRoute(dxf, [&](TkvCADImage& APicture, bool) {
    EXPECT_EQ(name(APicture, 0xA1), "SOLID,_O");
    EXPECT_EQ(name(APicture, 0xA2), "_SOLID");
    EXPECT_EQ(name(APicture, 0xA4), "SOLID");
  });
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  EXPECT_EQ(name(*read, 0xA3), "GRADIENT");
  dxftest::CheckWrittenRecords(*read, "HATCH", [](const auto& AHatches) {
    std::vector<std::string> names;
    for (const auto& hatch : AHatches) names.push_back(dxftest::ValueOf(hatch, 2));
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "SOLID,_O");
    EXPECT_EQ(names[1], "_SOLID");
    EXPECT_EQ(names[3], "SOLID");
  });
}

TEST(DXFKeptCurves, ASplineWithoutADegreeTakesTheOneItsKnotsAndControlPointsGive)
{
  // One program's files leave out a spline's degree (71): it was read as 0 and written as a spline of degree 0, which
  // checkers delete. Knots and control points fix it (n + d + 1 knots); without them it is the cubic. The read says
  // what it took, and every writer writes that degree without a word.
  struct Case {
    const char* Name;
    std::vector<double> Knots;
    std::vector<TFPoint> Controls;
    std::vector<TFPoint> Fit;
    int Degree;
    std::string Warning;
  };
  const std::vector<TFPoint> five = {{0, 0, 0}, {10, 20, 0}, {30, 30, 0}, {50, 10, 0}, {70, 40, 0}};
  const Case cases[] = {
      {"cubic", {0, 0, 0, 0, 1, 2, 2, 2, 2}, five, {}, 3,
       "SPLINE A1 gives no degree (group 71): read as 3, as its 9 knots and 5 control points give it"},
      {"quadratic", {0, 0, 0, 1, 2, 3, 3, 3}, five, {}, 2,
       "SPLINE A1 gives no degree (group 71): read as 2, as its 8 knots and 5 control points give it"},
      {"fit points alone", {}, {}, five, 3,
       "SPLINE A1 gives no degree (group 71): read as 3, the cubic, as its knots and control points give none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroups spline = SplineRecord("A1", 8, 0, c.Knots, c.Controls, {}, c.Fit);
    spline.erase(std::find_if(spline.begin(), spline.end(), [](const auto& AGroup) { return AGroup.Code == 71; }));
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(DrawingOf("AC1024", spline)).release());
    EXPECT_EQ(dxfrtest::WarningsOf(*read), std::vector<std::string>{c.Warning});
    const auto* s = EntityAs<TkvDXFSpline>(EntityOf(*read, 0xA1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetDegree(), c.Degree);
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(version);
      std::vector<dxftest::TGroup> record;
      (void)WrittenWithoutWarning(*read, version, record);
      EXPECT_EQ(dxftest::ValueOf(record, 71), std::to_string(c.Degree));
    }
    // (A spline by fit points alone comes back with the flags of one made from fit points, which the writer says.)
    std::vector<std::string> warnings;
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read, &warnings);
    EXPECT_EQ(warnings, c.Fit.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{"the flags of 1 spline were left out: the version "
                                                                 "written holds none, and a reader takes them from "
                                                                 "the spline's form and points"});
    const auto* back = EntityAs<TkvDXFSpline>(EntityOf(*dwg, 0xA1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetDegree(), c.Degree);
  }
}

TEST(DXFKeptCurves, ASplineKeepsItsTolerancesAndTangentsWhereTheFormatHoldsThem)
{
  // A spline by control points with its knot and control point tolerances (42, 43) and end tangents (12, 13), and
  // one by fit points with its tolerances. The DXF writers keep them all; an R2000 DWG holds the tolerances with the
  // control points only, and the tangents with the fit points only: the DWG writer says what it leaves out.
  TGroups byControls = SplineRecord("A1", 8, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}},
                                    {});
  byControls.insert(byControls.begin() + 10, {{42, "0.001"}, {43, "0.002"}, {12, "1"}, {22, "0"}, {32, "0"},
                                              {13, "0"}, {23, "-1"}, {33, "0"}});
  TGroups byFit = SplineRecord("A2", 1064, 3, {}, {}, {}, {{0, 5, 0}, {10, 8, 0}, {20, 5, 0}, {30, 9, 0}});
  byFit.insert(byFit.begin() + 10, {{42, "1e-09"}, {43, "1e-10"}});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(DrawingOf("AC1024", Concat({byControls, byFit}))).release());
  ASSERT_TRUE(dxfrtest::WarningsOf(*read).empty());
  struct Kept {
    double Knot, Control;
    TFPoint Start, End;
  };
  const auto expect = [](TkvCADImage& APicture, uint64_t AHandle, const Kept& AKept) {
    const auto* s = EntityAs<TkvDXFSpline>(EntityOf(APicture, AHandle));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetKnotTolerance(), AKept.Knot);
    EXPECT_EQ(s->GetControlTolerance(), AKept.Control);
    EXPECT_EQ(s->GetBeginningTangent(), AKept.Start);
    EXPECT_EQ(s->GetEndingTangent(), AKept.End);
  };
  const Kept controls{0.001, 0.002, {1, 0, 0}, {0, -1, 0}};
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(version);
    std::vector<std::string> warnings;
    const std::string written = dxftest::Write(*read, version, &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const auto records = dxftest::Records(dxftest::Groups(written), "SPLINE");
    ASSERT_EQ(records.size(), 2u);
    std::vector<std::string> values;
    for (const int code : {42, 43, 12, 22, 13, 23}) values.push_back(dxftest::ValueOf(records[0], code));
    EXPECT_EQ(values, (std::vector<std::string>{"0.001", "0.002", "1", "0", "0", "-1"}));
    TObjectPtr<TkvCADdxfImage> back = dxfrtest::LoadDXF(written);
    expect(*back, 0xA1, controls);
    expect(*back, 0xA2, {1e-9, 1e-10, {}, {}});
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read, &warnings);
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "the fit data (fit points and end tangents) of 1 spline(s) was left out: an R2000 DWG holds "
                          "a spline by its fit data or by its control points, not both (the splines keep their "
                          "control points and knots)",
                          "the knot and control point tolerances of 1 spline were left out: the version written holds "
                          "them only for a spline written by its control points"}));
  expect(*dwg, 0xA1, {0.001, 0.002, {}, {}});
  expect(*dwg, 0xA2, {0, 0, {}, {}});
}

TEST(DXFKeptCurves, ASplineKeepsItsFlagsThroughDWG)
{
  // Two cubic splines of fit points and control points as one program writes them (fit tolerance 0): one whose points
  // lie 2e-10 of its extent off a line, which that program flags as no line (1064), and one whose points lie on a
  // line (1080). An R2000 DWG holds no such flags: its reader finds them from the points, and the first once came
  // back linear. (The values as the file gives them, to the last digit.)
  struct Case {
    const char* Handle;
    const char* Flags;
    std::vector<const char*> Knots;
    std::vector<std::pair<const char*, const char*>> Controls, Fit;
  };
  const Case cases[] = {
      {"A1", "1064",
       {"0", "0", "0", "0", "2.142644581644172", "4.28528916152289", "6.427933741401616", "8.574865754156537",
        "8.574865754156537", "8.574865754156537", "8.574865754156537"},
       {{"6.428571428571557", "3.528108519350851"}, {"6.964017857024801", "3.055456438762659"},
        {"8.034910713490103", "2.110152277975723"}, {"9.641250000094598", "0.6921960393997789"},
        {"11.24866071426206", "-0.726705976477022"}, {"12.32062499999211", "-1.672955912636938"},
        {"12.85714285714286", "-2.146553769240714"}},
       {{"6.428571428571557", "3.528108519350851"}, {"8.034910714285811", "2.110152277987899"},
        {"9.641250000000063", "0.6921960392926877"}, {"11.24758928571432", "-0.7257601994025323"},
        {"12.85714285714286", "-2.146553769240714"}}},
      {"A2", "1080", {"0", "0", "0", "0", "1", "2", "3", "4", "4", "4", "4"},
       {{"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"}},
       {{"0", "0"}, {"1.5", "1.5"}, {"3", "3"}, {"4.5", "4.5"}, {"6", "6"}}},
  };
  TGroups entities;
  for (const Case& c : cases) {
    TGroups spline = {{0, "SPLINE"}, {5, c.Handle}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSpline"},
                      {70, c.Flags}, {71, "3"}, {72, std::to_string(c.Knots.size())},
                      {73, std::to_string(c.Controls.size())}, {74, std::to_string(c.Fit.size())}, {44, "0.0"}};
    for (const char* knot : c.Knots) spline.push_back({40, knot});
    for (const auto& [x, y] : c.Controls) spline.insert(spline.end(), {{10, x}, {20, y}, {30, "0"}});
    for (const auto& [x, y] : c.Fit) spline.insert(spline.end(), {{11, x}, {21, y}, {31, "0"}});
    entities = Concat({entities, spline});
  }
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(DrawingOf("AC1024", entities)).release());
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Handle);
    const auto* s = EntityAs<TkvDXFSpline>(EntityOf(*dwg, std::stoull(c.Handle, nullptr, 16)));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetFlags(), std::stoi(c.Flags));
  }
}

}  // namespace kept_curves
