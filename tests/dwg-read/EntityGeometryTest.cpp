// Entity records of every release built with the bit writer and read back: the common entity data (colour, line
// type flags, line weight, mode, invisibility, links), the curves and faces, splines, polylines and their vertices.
#include <cmath>

#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "document/DXFConv.h"
#include "foundation/kvFunctionTessellator.h"

namespace entity_geometry_test {

using entitytest::EntityCommon;
using entitytest::EntityRead;
using entitytest::EntityRecord;
using qtest::DWGRecordWriter;

void WriteGeometryLine(DWGRecordWriter& w, const TFPoint& P, const TFPoint& Q)
{
  auto& d = w.D();
  if (w.Version() <= acR14) {
    d.Point3BD(P), d.Point3BD(Q);
  } else {
    const bool zIsZero = P.Z == 0 && Q.Z == 0;
    d.B(zIsZero);
    d.RD(P.X), d.DD(Q.X, P.X), d.RD(P.Y), d.DD(Q.Y, P.Y);
    if (!zIsZero) d.RD(P.Z), d.DD(Q.Z, P.Z);
  }
  d.BT(0);
  d.BE({0, 0, 1});
}

// One table of LINE records per release: colour 256 and line-type flags 0 (no handle follows), an RGB colour from
// R2004 (red and blue exchanged), line-weight indexes, the paper-space mode, invisibility and links.
TEST(EntityCommon, LineRecordsOfEveryRelease)
{
  struct Case {
    const char* Name;
    EntityCommon Common;
    int ColorActive;  // 0 index, 1 RGB
    uint32_t Color;
    double Weight;  // from R2000
    bool Paper, Visible;
  };
  EntityCommon rgb;
  rgb.ColorFlags = 0x8000;
  rgb.ColorValue = static_cast<int32_t>(0xC2332211u);
  EntityCommon weight;
  weight.LineWeightIndex = 23;
  EntityCommon paper;
  paper.Mode = 1;
  paper.Invisible = 1;
  EntityCommon bylayer31;
  bylayer31.LineWeightIndex = 31;
  bylayer31.Invisible = 2;
  EntityCommon linked;
  linked.NoLinks = false;
  const Case cases[] = {
      {"colour 256, flags 0", EntityCommon{}, 0, 256, -1, false, true},
      {"RGB", rgb, 1, 0x112233, -1, false, true},
      {"weight 23", weight, 0, 256, 2.11, false, true},
      {"paper, invisible", paper, 0, 256, -1, true, false},
      {"weight 31, invisibility 2", bylayer31, 0, 256, -3, false, true},
      {"links", linked, 0, 256, -1, false, true},
  };
  for (const TkvDWGVersion version : entitytest::EntityReleases()) {
    for (const Case& c : cases) {
      if (c.ColorActive == 1 && version < acR2004) continue;  // the RGB form of the colour starts with R2004
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " " + c.Name);
      EntityCommon common = c.Common;
      // Links: two handles before R2004 (the second is the next entity), one from R2004.
      if (!common.NoLinks) common.Links = version < acR2004 ? std::vector<uint64_t>{0x40, 0x41} : std::vector<uint64_t>{0x41};
      const TFPoint p{1, 2, 3}, q{4, 5, version >= acR2000 ? 3.0 : 6.0};
      EntityRead read(version, {{0x40, EntityRecord(version, 19, 0x40, common,
                                                    [&](DWGRecordWriter& w) { WriteGeometryLine(w, p, q); })}});
      auto* line = read.LoadAs<TkvDXFLine>(0x40);
      ASSERT_TRUE(line);
      EXPECT_FALSE(read.Failed());
      EXPECT_EQ(line->GetPoint(), p);
      EXPECT_EQ(line->GetPoint1(), q);
      EXPECT_EQ(line->GetColorCAD().Active, c.ColorActive == 1 ? acRGBColor : acIndexColor);
      EXPECT_EQ(line->GetColorCAD().Color, c.Color);
      EXPECT_DOUBLE_EQ(line->GetLineWeight(), version >= acR2000 ? c.Weight : -1.0);
      EXPECT_EQ(line->GetVisibility(), c.Visible);
      const TkvDXFEntity* space = c.Paper ? static_cast<TkvDXFEntity*>(read.Read.Reader.PaperBlock())
                                          : static_cast<TkvDXFEntity*>(read.Read.Reader.ModelBlock());
      EXPECT_GE(space->IndexOfEntity(line), 0);
    }
  }
}

TEST(EntityCommon, AColourBookEntityReadsNoRGBValue)
{
  // An R2004 entity whose colour flags carry 0x4000 reads no RGB value and takes the colour-book handle.
  EntityCommon book;
  book.ColorFlags = 0xC000 | 5;
  book.ColorBook = 0x77;
  EntityRead read(acR2004, {{0x40, EntityRecord(acR2004, 19, 0x40, book, [](DWGRecordWriter& w) {
                                WriteGeometryLine(w, {0, 0, 0}, {1, 1, 0});
                              })}});
  auto* line = read.LoadAs<TkvDXFLine>(0x40);
  ASSERT_TRUE(line);
  EXPECT_FALSE(read.Failed());
  EXPECT_EQ(line->GetPoint1(), (TFPoint{1, 1, 0}));
  // No book object in the map: the colour read stands (the index of the low bits).
  EXPECT_EQ(line->GetColorCAD().Color, 5u);
}

TEST(EntityGeometry, ArcsFacesAndEllipses)
{
  for (const TkvDWGVersion version : {acR14, acR2000, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    auto arc = EntityRecord(version, 17, 0x40, {}, [](DWGRecordWriter& w) {
      auto& d = w.D();
      d.Point3BD({1, 2, 0}), d.BD(3), d.BT(0), d.BE({0, 0, 1}), d.BD(M_PI / 2), d.BD(M_PI);
    });
    // 3DFACE: from R2000 the DD chain repeats the previous corner ("00"); the no-flags bit 0 puts a BS at the end.
    auto face = EntityRecord(version, 28, 0x41, {}, [](DWGRecordWriter& w) {
      auto& d = w.D();
      if (w.Version() <= acR14) {
        for (const TFPoint& p : {TFPoint{1, 2, 3}, TFPoint{1, 2, 3}, TFPoint{4, 2, 3}, TFPoint{4, 2, 3}}) d.Point3BD(p);
        d.BS(5);
        return;
      }
      d.B(false), d.B(false);
      d.RD(1), d.RD(2), d.RD(3);
      d.DD(1, 1), d.DD(2, 2), d.DD(3, 3);
      d.DD(4, 1), d.DD(2, 2), d.DD(3, 3);
      d.DD(4, 4), d.DD(2, 2), d.DD(3, 3);
      d.BS(5);
    });
    auto ellipse = EntityRecord(version, 35, 0x42, {}, [](DWGRecordWriter& w) {
      auto& d = w.D();
      d.Point3BD({0, 0, 0}), d.Point3BD({2, 0, 0}), d.Point3BD({0, 0, 1}), d.BD(0.5), d.BD(0), d.BD(M_PI);
    });
    EntityRead read(version, {{0x40, arc}, {0x41, face}, {0x42, ellipse}});
    auto* a = read.LoadAs<TkvDXFArc>(0x40);
    auto* f = read.LoadAs<TkvDXF3dFace>(0x41);
    auto* e = read.LoadAs<TkvDXFEllipse>(0x42);
    ASSERT_TRUE(a && f && e);
    EXPECT_FALSE(read.Failed());
    EXPECT_DOUBLE_EQ(a->GetStartAngle(), 90);
    EXPECT_DOUBLE_EQ(a->GetEndAngle(), 180);
    EXPECT_DOUBLE_EQ(a->GetRadius(), 3);
    EXPECT_EQ(f->GetPoint1(), (TFPoint{1, 2, 3}));
    EXPECT_EQ(f->GetPoint2(), (TFPoint{4, 2, 3}));
    EXPECT_EQ(f->GetPoint3(), (TFPoint{4, 2, 3}));
    EXPECT_EQ(f->GetFlags(), 5);
    EXPECT_DOUBLE_EQ(e->GetRatio(), 0.5);
    EXPECT_DOUBLE_EQ(e->GetEndAngle(), 180);
  }
}

TEST(EntityGeometry, FaceWithoutFlagsReadsNoFlagWord)
{
  auto face = EntityRecord(acR2000, 28, 0x41, {}, [](DWGRecordWriter& w) {
    auto& d = w.D();
    d.B(true), d.B(true);  // no flags, Z is zero
    d.RD(1), d.RD(2);
    for (int i = 0; i < 3; ++i) d.DD(1, 1), d.DD(2, 2), d.DD(0, 0);
  });
  EntityRead read(acR2000, {{0x41, face}});
  auto* f = read.LoadAs<TkvDXF3dFace>(0x41);
  ASSERT_TRUE(f);
  EXPECT_FALSE(read.Failed());
  EXPECT_EQ(f->GetPoint3(), (TFPoint{1, 2, 0}));
  EXPECT_EQ(f->GetFlags(), 0);
}

// A spline record: scenario, (R2013) flags and knot parameterisation, degree, the fit block, the control block.
std::vector<uint8_t> GeometrySpline(TkvDWGVersion V, int AScenario, int AParameterisation, bool ARational,
                                    bool APeriodic, int32_t AKnotCount = 3)
{
  return EntityRecord(V, 36, 0x40, {}, [=](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BS(AScenario);
    if (V >= acR2013) d.BL(0), d.BL(AParameterisation);
    int scenario = AScenario;
    if (V >= acR2013 && AParameterisation != 15) ++scenario;
    d.BS(3);
    if (scenario & 2) {
      d.BD(0), d.Point3BD({1, 0, 0}), d.Point3BD({0, 1, 0}), d.BL(2);
    }
    if (scenario & 1) {
      d.B(ARational), d.B(false), d.B(APeriodic), d.BD(0), d.BD(0), d.BL(AKnotCount), d.BL(2), d.B(true);
      for (int i = 0; i < 3; ++i) d.BD(0.1 * i + 0.123456789012);
      for (int i = 0; i < 2; ++i) d.Point3BD({double(i), 0, 0}), d.BD(0.5);
    }
    if (scenario & 2)
      for (int i = 0; i < 2; ++i) d.Point3BD({double(i), 1, 0});
  });
}

TEST(EntityGeometry, Splines)
{
  {
    // R2013, scenario 2 with knot parameterisation 0: both blocks.
    EntityRead read(acR2013, {{0x40, GeometrySpline(acR2013, 2, 0, false, true)}});
    auto* s = read.LoadAs<TkvDXFSpline>(0x40);
    ASSERT_TRUE(s);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(s->FitCount(), 2);
    EXPECT_EQ(s->ControlCount(), 2);
    ASSERT_EQ(s->KnotCount(), 3);
    EXPECT_DOUBLE_EQ(s->Knots()[0], 0.123456789012);  // knots keep double precision
    // Periodic (2), not closed (1); made from fit points with chord knots; the control points lie on a line.
    EXPECT_EQ(s->GetFlags(), SplineFlagPeriodic | SplineFlagByFitPoints | SplineFlagChordKnots | SplineFlagPlanar |
                                 SplineFlagLinear);
  }
  {
    // R2000 scenario 1: control points only; rational.
    EntityRead read(acR2000, {{0x40, GeometrySpline(acR2000, 1, 0, true, false)}});
    auto* s = read.LoadAs<TkvDXFSpline>(0x40);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->FitCount(), 0);
    EXPECT_EQ(s->ControlCount(), 2);
    EXPECT_EQ(s->GetFlags(), SplineFlagRational | SplineFlagPlanar | SplineFlagLinear);
  }
  {
    // A knot count beyond the data fails the object before anything is reserved.
    EntityRead read(acR2000, {{0x40, GeometrySpline(acR2000, 1, 0, false, false, 0x7FFFFFFF)}});
    EXPECT_EQ(read.Load(0x40), nullptr);
    EXPECT_TRUE(read.LeftOut(0x40));
  }
}

// A cubic spline's point at AU, in the span starting at knot ASpan.
TFPoint SplinePointAt(const TkvDXFSpline& ASpline, int ASpan, double AU)
{
  std::vector<double> knots;
  for (int i = 0; i < ASpline.KnotCount(); ++i) knots.push_back(ASpline.GetKnot(i));
  double basis[4];
  BSplineBasis(knots.data(), ASpan, 3, AU, basis);
  TFPoint point{};
  for (int j = 0; j < 4; ++j) {
    const TFPoint control = ASpline.GetControlPoint(ASpan - 3 + j);
    point = {point.X + basis[j] * control.X, point.Y + basis[j] * control.Y, point.Z + basis[j] * control.Z};
  }
  return point;
}

TEST(EntityGeometry, R2013FitSplinesFollowTheirKnotParameterisation)
{
  // A spline made from fit points as AutoCAD's R2013 files store it: scenario 1, spline flags 9, the knot
  // parameterisation, the fit data alone. Its curve passes through the fit points at knots spaced by chord lengths,
  // their square roots or 1 a span, and leaves along its start tangent; its flags say planar, made from fit points
  // and how its knots are spaced, as the authoring program's DXF of such a spline gives them.
  const std::vector<TFPoint> fit = {{0, 0, 0}, {4, 3, 0}, {5, 7, 0}, {9, 7, 0}};
  const double chords[] = {5, std::sqrt(17.0), 4};
  struct Case {
    int Parameterization;
    double (*Step)(double);
    int32_t Flags;
  };
  const Case cases[] = {
      {0, [](double c) { return c; }, 1064},   // planar, made from fit points, chord knots
      {1, [](double c) { return std::sqrt(c); }, 1096},  // ... square roots of chords
      {2, [](double) { return 1.0; }, 1160},   // ... uniform knots
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Parameterization);
    auto record = EntityRecord(acR2013, 36, 0x40, {}, [&](DWGRecordWriter& w) {
      auto& d = w.D();
      d.BS(1), d.BL(9), d.BL(c.Parameterization), d.BS(3);
      d.BD(1e-10), d.Point3BD({1, 0, 0}), d.Point3BD({0, 0, 0}), d.BL(int32_t(fit.size()));
      for (const TFPoint& p : fit) d.Point3BD(p);
    });
    EntityRead read(acR2013, {{0x40, record}});
    auto* s = read.LoadAs<TkvDXFSpline>(0x40);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetFlags(), c.Flags);
    EXPECT_EQ(s->FitCount(), 4);
    ASSERT_EQ(s->KnotCount(), 10);
    ASSERT_EQ(s->ControlCount(), 6);
    double u = 0;
    for (int k = 1; k <= 3; ++k) {
      u += c.Step(chords[k - 1]);
      EXPECT_NEAR(s->GetKnot(k + 3), u, 1e-12) << k;
      // The fit point at its knot (the last one is the last control point).
      const TFPoint at = k < 3 ? SplinePointAt(*s, k + 3, u) : s->GetControlPoint(5);
      EXPECT_NEAR(at.X, fit[size_t(k)].X, 1e-9) << k;
      EXPECT_NEAR(at.Y, fit[size_t(k)].Y, 1e-9) << k;
    }
    // The start tangent: the second control point straight to the right of the first.
    EXPECT_NEAR(s->GetControlPoint(1).Y, 0, 1e-12);
    EXPECT_GT(s->GetControlPoint(1).X, 0);
  }
}

TEST(EntityGeometry, SplineFlagsComeFromTheRecordAndTheShapeOfItsPoints)
{
  // Control-point splines of R2000 and R2013 (knot parameterisation 15): closed, periodic and rational from the
  // record's bits; planar and linear from where the control points lie, which no record stores (a line as rounding
  // leaves it, within 1e-12 of the extent; a plane within 1e-9).
  struct Case {
    TkvDWGVersion Version;
    bool Closed, Periodic, Rational;
    std::vector<TFPoint> Controls;
    int32_t Flags;
  };
  const Case cases[] = {
      {acR2000, true, true, false, {{0, 0, 5}, {1, 2, 5}, {3, 1, 5}, {4, 4, 5}}, 1 | 2 | SplineFlagPlanar},
      {acR2013, false, false, true, {{0, 0, 0}, {1, 2, 1}, {3, 1, 2}, {4, 3, 3}},
       SplineFlagRational | SplineFlagPlanar},
      {acR2013, false, false, false, {{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 4, 1}}, 0},
      {acR2000, false, false, false, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}}, SplineFlagPlanar | SplineFlagLinear},
      // 1e-10 of its extent off a line: no line, but within the plane's tolerance of every plane through it.
      {acR2000, false, false, false, {{0, 0, 0}, {1, 1, 0}, {2, 2 + 1.5e-9, 0}, {5, 5, 0}}, SplineFlagPlanar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Flags);
    auto record = EntityRecord(c.Version, 36, 0x40, {}, [&](DWGRecordWriter& w) {
      auto& d = w.D();
      d.BS(1);
      if (c.Version >= acR2013) d.BL(0), d.BL(15);
      d.BS(3);
      d.B(c.Rational), d.B(c.Closed), d.B(c.Periodic), d.BD(1e-7), d.BD(1e-7), d.BL(8), d.BL(4), d.B(c.Rational);
      for (double knot : {0, 0, 0, 0, 1, 1, 1, 1}) d.BD(knot);
      for (const TFPoint& p : c.Controls) {
        d.Point3BD(p);
        if (c.Rational) d.BD(0.5);
      }
    });
    EntityRead read(c.Version, {{0x40, record}});
    auto* s = read.LoadAs<TkvDXFSpline>(0x40);
    ASSERT_TRUE(s);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(s->GetFlags(), c.Flags);
    EXPECT_EQ(s->ControlCount(), 4);
    EXPECT_EQ(s->FitCount(), 0);
  }
}

TEST(EntityGeometry, FitSplinesGetTheirControlPoints)
{
  // A fit-point spline of a sample drawing (R2000 stores the fit block alone): the knots and control points are the
  // ones its companion DXF holds.
  const std::vector<TFPoint> fit = {{-1160.70828949499, 1466.29959801825, 0}, {-803.258420639058, 1216.77355743062, 0},
                                    {-1263.53633362147, 1021.06685962048, 0}, {-1297.8123483303, 1896.85433364041, 0},
                                    {-1493.67529011268, 1867.49832808919, 0}, {-1449.60612893327, 1436.94359246703, 0}};
  auto record = EntityRecord(acR2000, 36, 0x40, {}, [&](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BS(2), d.BS(3), d.BD(1e-10);
    d.Point3BD({-0.8122360233169471, -0.5833289315868635, 0}), d.Point3BD({-0.0360413721468526, -0.9993502986909906, 0});
    d.BL(int32_t(fit.size()));
    for (const TFPoint& p : fit) d.Point3BD(p);
  });
  EntityRead read(acR2000, {{0x40, record}});
  auto* s = read.LoadAs<TkvDXFSpline>(0x40);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->FitCount(), 6);
  ASSERT_EQ(s->KnotCount(), 12);
  ASSERT_EQ(s->ControlCount(), 8);
  EXPECT_NEAR(s->GetKnot(4), 435.9284960592313, 1e-9);
  EXPECT_NEAR(s->GetKnot(11), 2443.398157005357, 1e-9);
  const std::vector<TFPoint> expected = {{-1160.70828949499, 1466.29959801825, 0},
                                         {-1278.733898858219, 1381.536363400083, 0},
                                         {-393.9544459252916, 1231.131526494542, 0},
                                         {-1793.156271927829, 719.56922282889, 0},
                                         {-1449.60612893327, 1436.94359246703, 0}};
  const int at[] = {0, 1, 2, 3, 7};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(s->GetControlPoint(at[i]).X, expected[size_t(i)].X, 1e-6) << i;
    EXPECT_NEAR(s->GetControlPoint(at[i]).Y, expected[size_t(i)].Y, 1e-6) << i;
  }
  EXPECT_FALSE(s->GetIsByAngles());  // drawn by its control points now
}

TEST(EntityGeometry, FitSplinesUseTheirStoredTangentsAsTheyAre)
{
  // Fit-point splines whose tangents are not unit vectors (fit tolerance 1e-10): a tangent is the derivative over
  // the curve's parameter from 0 to 1 as stored, so the second control point is P0 + T0 * (u1 / total) / 3 and the
  // last but one Pn - T1 * (last span / total) / 3; for a single span P0 + T0 / 3 and P3 - T1 / 3, as the authoring
  // program's DXF holds them (unit tangents times a third of the chord once gave other points).
  struct Case {
    std::vector<TFPoint> Fit;
    TFPoint Start, End;
  };
  const Case cases[] = {
      {{{250.458, 17.425, 0}, {259.225, 27.288, 0}}, {12.767, 32.489, 0}, {0.492, -29.354, 0}},
      {{{0, 0, 0}, {3, 4, 0}, {9, 4, 0}}, {0, 6, 0}, {4, -4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fit.size());
    auto record = EntityRecord(acR2000, 36, 0x40, {}, [&](DWGRecordWriter& w) {
      auto& d = w.D();
      d.BS(2), d.BS(3), d.BD(1e-10), d.Point3BD(c.Start), d.Point3BD(c.End);
      d.BL(int32_t(c.Fit.size()));
      for (const TFPoint& p : c.Fit) d.Point3BD(p);
    });
    EntityRead read(acR2000, {{0x40, record}});
    auto* s = read.LoadAs<TkvDXFSpline>(0x40);
    ASSERT_TRUE(s);
    const int controls = s->ControlCount();
    ASSERT_EQ(controls, int(c.Fit.size()) + 2);
    const double total = s->GetKnot(s->KnotCount() - 1);
    const double first = s->GetKnot(4) / total, last = (total - s->GetKnot(s->KnotCount() - 5)) / total;
    const TFPoint p0 = c.Fit.front(), pn = c.Fit.back();
    EXPECT_NEAR(s->GetControlPoint(1).X, p0.X + c.Start.X * first / 3, 1e-9);
    EXPECT_NEAR(s->GetControlPoint(1).Y, p0.Y + c.Start.Y * first / 3, 1e-9);
    EXPECT_NEAR(s->GetControlPoint(controls - 2).X, pn.X - c.End.X * last / 3, 1e-9);
    EXPECT_NEAR(s->GetControlPoint(controls - 2).Y, pn.Y - c.End.Y * last / 3, 1e-9);
  }
}

TEST(EntityGeometry, AControlPointSplineWithoutKnotsGetsClampedUniformOnes)
{
  // A control-point spline record that gives no knots: clamped uniform ones, and a load warning naming it.
  auto record = EntityRecord(acR2000, 36, 0x40, {}, [&](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BS(1), d.BS(2);
    d.B(false), d.B(false), d.B(false), d.BD(1e-7), d.BD(1e-7), d.BL(0), d.BL(4), d.B(false);
    for (int i = 0; i < 4; ++i) d.Point3BD({double(i), double(i % 2), 0});
  });
  EntityRead read(acR2000, {{0x40, record}});
  auto* s = read.LoadAs<TkvDXFSpline>(0x40);
  ASSERT_TRUE(s);
  std::vector<double> knots;
  for (int i = 0; i < s->KnotCount(); ++i) knots.push_back(s->GetKnot(i));
  EXPECT_EQ(knots, (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
  ASSERT_EQ(read.Read.Reader.FLoadWarnings.size(), 1u);
  EXPECT_EQ(UnicodeToUtf8(read.Read.Reader.FLoadWarnings[0]),
            "SPLINE 40 declares 0 knots and gives none: its 4 control points were given clamped uniform knots");
}

TEST(EntityGeometry, FitSplinesWithoutTangentsHaveNaturalEnds)
{
  // A fit-point spline of a sample drawing stored without end tangents (zero vectors): its ends are natural (no
  // bending there), and the control points are the ones its companion DXF holds. A case with a start tangent alone
  // keeps that tangent at the start and a natural end.
  const std::vector<TFPoint> fit = {{25.62621049725817, 12.37189999821604, 0}, {25.62621049725817, 15.76702556299918, 0},
                                    {28.75808309486052, 13.34446201823445, 0}, {29.62509858381896, 16.52739227801822, 0},
                                    {31.65932345994084, 14.49316740189634, 0}};
  const auto spline = [&](const TFPoint& AStart) {
    return EntityRecord(acR2000, 36, 0x40, {}, [&](DWGRecordWriter& w) {
      auto& d = w.D();
      d.BS(2), d.BS(3), d.BD(1e-10), d.Point3BD(AStart), d.Point3BD({0, 0, 0});
      d.BL(int32_t(fit.size()));
      for (const TFPoint& p : fit) d.Point3BD(p);
    });
  };
  {
    EntityRead read(acR2000, {{0x40, spline({0, 0, 0})}});
    auto* s = read.LoadAs<TkvDXFSpline>(0x40);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->KnotCount(), 11);
    ASSERT_EQ(s->ControlCount(), 7);
    EXPECT_NEAR(s->GetKnot(5), 7.354600289545956, 1e-9);
    const std::vector<TFPoint> expected = {
        {25.62621049725817, 12.37189999821604, 0}, {25.34885040204111, 14.12682716616591, 0},
        {24.74802648620394, 17.92839138264598, 0}, {29.5336468321851, 10.72643392370707, 0},
        {29.05477696649714, 18.25518476135446, 0}, {30.83162019051585, 15.68870531066294, 0},
        {31.65932345994084, 14.49316740189634, 0}};
    for (int i = 0; i < 7; ++i) {
      EXPECT_NEAR(s->GetControlPoint(i).X, expected[size_t(i)].X, 1e-6) << i;
      EXPECT_NEAR(s->GetControlPoint(i).Y, expected[size_t(i)].Y, 1e-6) << i;
    }
  }
  {
    EntityRead read(acR2000, {{0x40, spline({1, 0, 0})}});
    auto* s = read.LoadAs<TkvDXFSpline>(0x40);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->ControlCount(), 7);
    // P1 = P0 + t * u(1) / 3 along the stored direction.
    EXPECT_NEAR(s->GetControlPoint(1).X, fit[0].X + 3.395125564783143 / 3, 1e-9);
    EXPECT_NEAR(s->GetControlPoint(1).Y, fit[0].Y, 1e-9);
    // The natural end: (P6 - P5) / (u4 - u3) = (P5 - P4) / (u4 - u2).
    const TFPoint p4 = s->GetControlPoint(4), p5 = s->GetControlPoint(5), p6 = s->GetControlPoint(6);
    const double last = 13.53033168210706 - 10.65350327337877, lastTwo = 13.53033168210706 - 7.354600289545956;
    EXPECT_NEAR((p6.X - p5.X) / last, (p5.X - p4.X) / lastTwo, 1e-9);
    EXPECT_NEAR((p6.Y - p5.Y) / last, (p5.Y - p4.Y) / lastTwo, 1e-9);
  }
}

TEST(EntityGeometry, FitSplinesWithRepeatedPointsKeepTheFitPointsAlone)
{
  auto record = EntityRecord(acR2000, 36, 0x40, {}, [](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BS(2), d.BS(3), d.BD(0), d.Point3BD({0, 0, 0}), d.Point3BD({0, 0, 0}), d.BL(3);
    d.Point3BD({1, 1, 0}), d.Point3BD({1, 1, 0}), d.Point3BD({2, 0, 0});
  });
  EntityRead read(acR2000, {{0x40, record}});
  auto* s = read.LoadAs<TkvDXFSpline>(0x40);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->FitCount(), 3);
  EXPECT_EQ(s->ControlCount(), 0);
  EXPECT_EQ(s->KnotCount(), 0);
}

TEST(EntityGeometry, SolidsTakeTheElevation)
{
  EntityRead read(acR2004, {{0x40, EntityRecord(acR2004, 31, 0x40, {}, [](DWGRecordWriter& w) {
                               auto& d = w.D();
                               d.BT(0), d.BD(7);
                               for (int i = 0; i < 4; ++i) d.Point2RD(i, i + 1);
                               d.BE({0, 0, 1});
                             })}});
  auto* s = read.LoadAs<TkvDXFSolid>(0x40);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetPoint3(), (TFPoint{3, 4, 7}));
}

// --- Polylines ---------------------------------------------------------------------------------------------------

void GeometryVertexData(DWGRecordWriter& w, const TFPoint& P, double AStartWidth, double ABulge)
{
  auto& d = w.D();
  d.RC(0), d.Point3BD(P), d.BD(AStartWidth);
  if (AStartWidth >= 0) d.BD(AStartWidth * 2);
  d.BD(ABulge);
  if (w.Version() >= acR2010) d.BL(0);
  d.BD(0);
}

// A 2D polyline with two vertices: a chain of siblings before R2004, owned handles from R2004.
TEST(EntityPolylines, VerticesComeFromTheChainOrTheOwnedList)
{
  for (const TkvDWGVersion version : {acR14, acR2000, acR2004, acR2010}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    const bool owned = version >= acR2004;
    auto polyline = EntityRecord(
        version, 15, 0x40, {},
        [&](DWGRecordWriter& w) {
          auto& d = w.D();
          d.BS(1), d.BS(0), d.BD(0), d.BD(0), d.BT(0), d.BD(0), d.BE({0, 0, 1});
          if (owned) d.BL(2);
        },
        [&](DWGRecordWriter& w) {
          w.H(4, 0x41), w.H(4, 0x42);  // first and last, or the owned list
          w.H(3, 0x43);                // SEQEND, not read
        });
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> records = {{0x40, polyline}};
    for (const uint64_t h : {0x41, 0x42}) {
      EntityCommon vertex;
      vertex.Mode = 0;
      vertex.Owner = 0x40;
      vertex.NoLinks = owned;
      if (!owned) vertex.Links = {h - 1, h + 1};
      const double width = h == 0x41 ? -0.5 : 0.25;
      records.push_back({h, EntityRecord(version, 10, h, vertex, [&](DWGRecordWriter& w) {
                           GeometryVertexData(w, {double(h - 0x40), 0, 0}, width, 0.5);
                         })});
    }
    EntityRead read(version, records);
    auto* p = read.LoadAs<TkvDXFPolyline>(0x40);
    ASSERT_TRUE(p);
    EXPECT_FALSE(read.Failed());
    EXPECT_TRUE(p->GetClosed());
    ASSERT_EQ(p->VertexCount(), 2);
    EXPECT_EQ(p->GetVertex(1)->GetPoint(), (TFPoint{2, 0, 0}));
    // A negative start width stands for both widths, and no end width follows.
    EXPECT_DOUBLE_EQ(p->GetVertex(0)->GetStartWidth(), 0.5);
    EXPECT_DOUBLE_EQ(p->GetVertex(0)->GetEndWidth(), 0.5);
    EXPECT_DOUBLE_EQ(p->GetVertex(0)->GetBulge(), 0.5);
    EXPECT_DOUBLE_EQ(p->GetVertex(1)->GetEndWidth(), 0.5);
  }
}

TEST(EntityPolylines, MeshDensitiesCountTheVerticesOnlyOfAMeshSmoothedByASurface)
{
  // Flags, curve type, M and N vertex counts, M and N densities; the vertices drawn, the frame's counts and the
  // densities kept beside the counts.
  struct TCase {
    const char* Name;
    int Flags, CurveType;
    int M, N, DensityM, DensityN;
    int32_t DrawnM, DrawnN, ControlM, ControlN, KeptDensityM, KeptDensityN;
  };
  const TCase cases[] = {
      {"not smoothed", 0, 0, 4, 3, 0, 6, 4, 3, 0, 0, 0, 6},
      {"a surface type without the smoothed flag", 0, 6, 3, 4, 6, 8, 3, 4, 0, 0, 6, 8},
      {"smoothed by a cubic surface", 4, 6, 3, 4, 6, 8, 6, 8, 3, 4, 0, 0},
      {"smoothed, without a density in N", 4, 8, 3, 4, 6, 0, 6, 4, 3, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto mesh = EntityRecord(acR2000, 30, 0x40, {}, [&](DWGRecordWriter& w) {
      auto& d = w.D();
      d.BS(c.Flags), d.BS(c.CurveType), d.BS(c.M), d.BS(c.N), d.BS(c.DensityM), d.BS(c.DensityN);
    }, [](DWGRecordWriter& w) { w.H(4, 0), w.H(4, 0); });
    EntityRead read(acR2000, {{0x40, mesh}}, {});
    auto* p = read.LoadAs<TkvDXFPolyline>(0x40);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->GetIsMesh());
    EXPECT_EQ(p->GetMeshM(), c.DrawnM);
    EXPECT_EQ(p->GetMeshN(), c.DrawnN);
    EXPECT_EQ(p->GetControlM(), c.ControlM);
    EXPECT_EQ(p->GetControlN(), c.ControlN);
    EXPECT_EQ(p->GetDensityM(), c.KeptDensityM);
    EXPECT_EQ(p->GetDensityN(), c.KeptDensityN);
    const TkvDXFPolyline::TFileMeshCounts kept = p->GetFileMeshCounts();
    EXPECT_EQ(std::vector<int>({kept.M, kept.N, kept.DensityM, kept.DensityN}),
              std::vector<int>({c.M, c.N, c.DensityM, c.DensityN}));
  }
}

// LWPOLYLINE: stored as class 500.
std::vector<uint8_t> GeometryLWPolyline(TkvDWGVersion V, int AFlags, const std::vector<TF2DPoint>& APoints,
                                        int ABulges, int32_t ACount = -1)
{
  return EntityRecord(V, 500, 0x40, {}, [=](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BS(AFlags);
    if (AFlags & 4) d.BD(0.75);
    d.BL(ACount >= 0 ? ACount : static_cast<int32_t>(APoints.size()));
    if (AFlags & 0x10) d.BL(ABulges);
    for (size_t i = 0; i < APoints.size(); ++i) {
      if (i == 0 || V < acR2000) {
        d.Point2RD(APoints[i].X, APoints[i].Y);
      } else {
        d.DD(APoints[i].X, APoints[i - 1].X), d.DD(APoints[i].Y, APoints[i - 1].Y);
      }
    }
    for (int i = 0; i < ABulges; ++i) d.BD(0.1 * (i + 1));
  });
}

TEST(EntityPolylines, LightWeightPolylines)
{
  const std::vector<TF2DPoint> points = {{1, 2}, {1, 5}, {7, 5}, {7, 2}};
  for (const TkvDWGVersion version : {acR14, acR2000, acR2007}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    // Four points, five bulges (the last is read and dropped), closed, line-type generation, a constant width.
    EntityRead read(version, {{0x40, GeometryLWPolyline(version, 0x10 | 0x100 | 0x200 | 4, points, 5)}}, {77});
    auto* p = read.LoadAs<TkvDXFLWPolyline>(0x40);
    ASSERT_TRUE(p);
    EXPECT_FALSE(read.Failed());
    ASSERT_EQ(p->VertexCount(), 4);
    EXPECT_EQ(p->GetVertex(2)->GetPoint(), (TFPoint{7, 5, 0}));
    EXPECT_DOUBLE_EQ(p->GetVertex(3)->GetBulge(), 0.4);
    EXPECT_TRUE(p->GetClosed());
    EXPECT_TRUE(p->GetFlags() & PolylineFlagLinetypeGen);
    EXPECT_DOUBLE_EQ(p->GetGlobalWidth(), 0.75);
  }
  {
    EntityRead read(acR2000, {{0x40, GeometryLWPolyline(acR2000, 0, points, 0)}}, {77});
    auto* p = read.LoadAs<TkvDXFLWPolyline>(0x40);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->GetFlags() & PolylineFlagLinetypeGen);
  }
  {
    // A vertex count beyond the data fails the object.
    EntityRead read(acR2000, {{0x40, GeometryLWPolyline(acR2000, 0, points, 0, 0x10000000)}}, {77});
    EXPECT_EQ(read.Load(0x40), nullptr);
    EXPECT_TRUE(read.LeftOut(0x40));
  }
}

TEST(EntityPolylines, LightWeightPolylineVertexIdsAreReadPast)
{
  // R2010 flag 0x400: the vertex-id count comes between the bulge count and the width count, and the ids between the
  // bulges and the widths. The model keeps no ids, but the widths after them must still reach their vertices.
  struct Case {
    const char* Name;
    int Flags;
    int32_t Bulges, Ids, Widths;
  };
  const Case cases[] = {
      {"bulges, ids and widths, each list its own length", 0x10 | 0x20 | 0x400, 3, 2, 1},
      {"ids and widths", 0x20 | 0x400, 0, 3, 2},
      {"ids only", 0x400, 0, 3, 0},
      {"widths, no ids", 0x20, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto record = EntityRecord(acR2010, 500, 0x40, {}, [&](DWGRecordWriter& w) {
      auto& d = w.D();
      d.BS(c.Flags);
      d.BL(3);
      if (c.Flags & 0x10) d.BL(c.Bulges);
      if (c.Flags & 0x400) d.BL(c.Ids);
      if (c.Flags & 0x20) d.BL(c.Widths);
      d.Point2RD(1, 2);
      d.DD(4, 1), d.DD(6, 2);
      d.DD(9, 4), d.DD(6, 6);
      for (int32_t i = 0; i < c.Bulges; ++i) d.BD(0.5 - i);
      for (int32_t i = 0; i < c.Ids; ++i) d.BL(70 + i);
      for (int32_t i = 0; i < c.Widths; ++i) d.BD(1 + 2 * i), d.BD(2 + 2 * i);
      d.BS(0x5A5);  // after the record's lists: must not be taken for a width
    });
    EntityRead read(acR2010, {{0x40, record}}, {77});
    auto* p = read.LoadAs<TkvDXFLWPolyline>(0x40);
    ASSERT_TRUE(p);
    EXPECT_FALSE(read.Failed());
    ASSERT_EQ(p->VertexCount(), 3);
    EXPECT_EQ(p->GetVertex(2)->GetPoint(), (TFPoint{9, 6, 0}));
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(p->GetVertex(i)->GetBulge(), i < c.Bulges ? 0.5 - i : 0);
      EXPECT_DOUBLE_EQ(p->GetVertex(i)->GetStartWidth(), i < c.Widths ? 1 + 2 * i : 0);
      EXPECT_DOUBLE_EQ(p->GetVertex(i)->GetEndWidth(), i < c.Widths ? 2 + 2 * i : 0);
    }
  }
}

}  // namespace entity_geometry_test
