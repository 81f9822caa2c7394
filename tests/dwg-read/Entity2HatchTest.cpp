// HATCH and MPOLYGON records built with the bit writer and read back: edge and polyline paths, pattern lines, the
// gradient block of R2004 on, the pixel size of paths flagged 4, a solid hatch handed over to a curve polygon, and
// counts beyond the record.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "document/DXFConv.h"
#include "dwg-read/DWGBits.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvMPolygon.h"

namespace entity2_hatch_test {

using entitytest::EntityCommon;
using entitytest::EntityRead;
using entitytest::EntityRecord;
using qtest::DWGBitWriter;
using qtest::DWGRecordWriter;

constexpr double Hatch2Pi = 3.14159265358979323846;

struct Hatch2Gradient {
  int32_t Flag = 0;
  double Angle = 0, Shift = 0;
  std::vector<uint32_t> Colors;  // colour values (BL after a CMC's BS 0)
  std::u16string Name;
  int32_t OneColor = 0;
  double Tint = 0;
};

struct Hatch2Fields {
  bool Solid = false;
  Hatch2Gradient Gradient;
  std::u16string Pattern = u"ANSI31";
  double Elevation = 0;
  bool PixelPath = false;  // a polyline path flagged 4 in place of the edge path
  bool UnknownEdge = false;
  int32_t PathCount = -1;  // written in place of the real count when not -1
  int32_t SeedCount = 1;
  std::function<void(DWGBitWriter&)> EdgePath;  // writes the one path in place of the usual edges when set
};

void WriteHatch2Gradient(DWGRecordWriter& w, const Hatch2Gradient& G)
{
  auto& d = w.D();
  d.BL(G.Flag), d.BL(0), d.BD(G.Angle), d.BD(G.Shift), d.BL(G.OneColor), d.BD(G.Tint);
  d.BL(static_cast<int32_t>(G.Colors.size()));
  for (const uint32_t c : G.Colors) d.BD(0), d.BS(0), d.BL(static_cast<int32_t>(c)), d.RC(0);
  w.TV(G.Name);
}

// A HATCH: one edge path (line, circular arc, elliptic arc, rational spline, maybe an edge of type 5) or one polyline
// path flagged 4, a pattern of two lines (dashed and not) unless solid, the pixel size, seed points.
void WriteHatch2(DWGRecordWriter& w, const Hatch2Fields& S)
{
  auto& d = w.D();
  const TkvDWGVersion v = w.Version();
  if (v >= acR2004) WriteHatch2Gradient(w, S.Gradient);
  if (v >= acR2007) w.TV(S.Pattern);
  d.BD(S.Elevation);
  d.Point3BD({0, 0, 1});
  if (v < acR2007) w.TV(S.Pattern);
  d.B(S.Solid);
  d.B(false);  // associative
  d.BL(S.PathCount >= 0 ? S.PathCount : 1);
  if (S.PixelPath) {
    d.BL(2 | 4);
    d.B(true), d.B(true);  // bulges, closed
    d.BL(3);
    d.Point2RD(0, 0), d.BD(0.5), d.Point2RD(10, 0), d.BD(0), d.Point2RD(10, 10), d.BD(0);
  } else if (S.EdgePath) {
    S.EdgePath(d);
  } else {
    d.BL(1);
    d.BL(S.UnknownEdge ? 5 : 4);
    d.RC(1), d.Point2RD(0, 0), d.Point2RD(10, 0);
    d.RC(2), d.Point2RD(5, 5), d.BD(2), d.BD(0), d.BD(Hatch2Pi / 2), d.B(true);
    d.RC(3), d.Point2RD(1, 1), d.Point2RD(4, 0), d.BD(0.5), d.BD(0), d.BD(Hatch2Pi), d.B(false);
    d.RC(4), d.BL(3), d.B(true), d.B(false), d.BL(8), d.BL(4);
    for (int k = 0; k < 8; ++k) d.BD(k < 4 ? 0.0 : 1.0);
    for (int k = 0; k < 4; ++k) d.Point2RD(k, k * 2), d.BD(1);
    if (v >= acR2010) {
      d.BL(1), d.Point2RD(7, 7);
      d.Point2RD(1, 0), d.Point2RD(0, 1);
    }
    if (S.UnknownEdge) d.RC(5);
  }
  d.BL(0);  // source boundaries
  d.BS(0), d.BS(1);  // style, pattern type
  if (!S.Solid) {
    d.BD(Hatch2Pi / 4), d.BD(2), d.B(false);
    d.BS(2);
    d.BD(Hatch2Pi / 2), d.Point2BD(1, 2), d.Point2BD(3, 4), d.BS(2), d.BD(0.5), d.BD(-0.25);
    d.BD(0), d.Point2BD(0, 0), d.Point2BD(0, 1), d.BS(0);
  }
  if (S.PixelPath) d.BD(0.125);
  d.BL(S.SeedCount);
  for (int i = 0; i < S.SeedCount; ++i) d.Point2RD(3, 3);
}

std::vector<uint8_t> Hatch2Record(TkvDWGVersion V, const Hatch2Fields& S, uint64_t AHandle = 0x40)
{
  return EntityRecord(V, 78, AHandle, EntityCommon{}, [&](DWGRecordWriter& w) { WriteHatch2(w, S); });
}

TEST(Entity2Hatch, EdgePathsAndPatternLinesOfEveryRelease)
{
  for (const TkvDWGVersion version : entitytest::EntityReleases()) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    Hatch2Fields fields;
    fields.Elevation = 2.5;
    EntityRead read(version, {{0x40, Hatch2Record(version, fields)}});
    auto* hatch = read.LoadAs<TkvCADHatch>(0x40);
    ASSERT_TRUE(hatch);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(hatch->GetHatchName(), u"ANSI31");
    EXPECT_EQ(hatch->GetElevation(), (TFPoint{0, 0, 2.5}));
    ASSERT_EQ(hatch->BoundaryDataCount(), 1);
    const Tkv2DBoundaryList& path = *hatch->GetBoundaryData(0);
    EXPECT_EQ(path.GetBoundaryType(), 1);
    ASSERT_EQ(path.Count(), 4);
    const auto* line = dynamic_cast<const Tkv2DLine*>(path[0]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetEndPoint().X, 10);
    const auto* arc = dynamic_cast<const Tkv2DArc*>(path[1]);
    ASSERT_TRUE(arc && !dynamic_cast<const Tkv2DEllipse*>(arc));
    EXPECT_EQ(arc->GetRadius(), 2);
    EXPECT_NEAR(arc->GetEndParam(), 90, 1e-9);
    EXPECT_TRUE(arc->GetCounterClockWise());
    const auto* ellipse = dynamic_cast<const Tkv2DEllipse*>(path[2]);
    ASSERT_TRUE(ellipse);
    EXPECT_EQ(ellipse->GetMajorPoint().X, 4);
    EXPECT_EQ(ellipse->GetRadius(), 0.5);
    EXPECT_TRUE(ellipse->GetIsAngleInParam());
    EXPECT_NEAR(ellipse->GetEndParam(), 180, 1e-9);
    EXPECT_FALSE(ellipse->GetCounterClockWise());
    const auto* spline = dynamic_cast<const Tkv2DSpline*>(path[3]);
    ASSERT_TRUE(spline);
    EXPECT_EQ(spline->GetKnotsCount(), 8);
    EXPECT_EQ(spline->GetControlsCount(), 4);
    EXPECT_EQ(spline->GetWeightsCount(), 4);
    EXPECT_EQ(spline->GetControl(3).Y, 6);
    // From R2010 on the edge's fit points and tangents are kept.
    if (version >= acR2010) {
      ASSERT_EQ(spline->GetFitPointsCount(), 1);
      EXPECT_EQ(spline->GetFitPoint(0), (TF2DPoint{7, 7}));
      EXPECT_EQ(spline->GetStartTangent(), (TF2DPoint{1, 0}));
      EXPECT_EQ(spline->GetEndTangent(), (TF2DPoint{0, 1}));
    } else {
      EXPECT_EQ(spline->GetFitPointsCount(), 0);
    }
    // The pattern: angle and scale, a dashed line and a continuous one.
    const TkvCADHatchPatternData& pattern = *hatch->HatchPatternData();
    EXPECT_NEAR(pattern.GetAngle(), 45, 1e-9);
    EXPECT_EQ(pattern.GetScale(), 2);
    ASSERT_EQ(pattern.PatternCount(), 2);
    const TkvHatchPatternData& dashed = *pattern.GetPattern(0);
    EXPECT_NEAR(dashed.LineAngle, 90, 1e-9);
    EXPECT_EQ(dashed.BaseP, (TFPoint{1, 2, 0}));
    EXPECT_EQ(dashed.Offset, (TFPoint{3, 4, 0}));
    EXPECT_EQ(dashed.DashNum, 2);
    EXPECT_TRUE(dashed.IsDash);
    ASSERT_TRUE(dashed.Lines);
    EXPECT_EQ(dashed.Lines->Count(), 2);
    EXPECT_EQ((*dashed.Lines)[1], -0.25);
    const TkvHatchPatternData& plain = *pattern.GetPattern(1);
    EXPECT_EQ(plain.DashNum, 0);
    EXPECT_FALSE(plain.IsDash);
    EXPECT_FALSE(plain.Lines);
  }
}

// The elliptic edge of a drawing (ratio 0.17, its start and end angles 348.7 and 472.9 degrees from the major axis)
// between two line edges: drawn, it starts where the line before it ends and ends where the line after it starts,
// as the same edge read from the drawing's DXF does. Read as parameters its ends would lie some 6 units away.
TEST(Entity2Hatch, AnEllipticEdgeMeetsItsNeighbours)
{
  const TF2DPoint before{61.49705431814723, 38.81021154906707}, after{47.21845383585098, 38.81021154906707};
  const double startAngle = 348.7055398636587, endAngle = 472.8737032507014;
  Hatch2Fields fields;
  fields.EdgePath = [&](DWGBitWriter& d) {
    d.BL(1), d.BL(3);
    d.RC(1), d.Point2RD(70.79594401862802, 38.81021154906707), d.Point2RD(before.X, before.Y);
    d.RC(3), d.Point2RD(49.64089977339618, 36.43095770602131), d.Point2RD(16.69099826506408, 6.96203799241026);
    d.BD(0.173450304570581), d.BD(startAngle * Hatch2Pi / 180), d.BD(endAngle * Hatch2Pi / 180), d.B(true);
    d.RC(1), d.Point2RD(after.X, after.Y), d.Point2RD(32.00406637283394, 38.81021154906707);
  };
  for (const TkvDWGVersion version : {acR14, acR2000, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    EntityRead read(version, {{0x40, Hatch2Record(version, fields)}});
    auto* hatch = read.LoadAs<TkvCADHatch>(0x40);
    ASSERT_TRUE(hatch);
    EXPECT_FALSE(read.Failed());
    ASSERT_EQ(hatch->GetBoundaryData(0)->Count(), 3);
    Tkv2DCurve* edge = (*hatch->GetBoundaryData(0))[1];
    ASSERT_TRUE(dynamic_cast<Tkv2DEllipse*>(edge));
    edge->CalcPoints();
    ASSERT_GT(edge->Count(), 2);
    const TF2DPoint first = edge->GetPoints(0), last = edge->GetPoints(edge->Count() - 1);
    EXPECT_NEAR(first.X, before.X, 1e-9);
    EXPECT_NEAR(first.Y, before.Y, 1e-9);
    EXPECT_NEAR(last.X, after.X, 1e-9);
    EXPECT_NEAR(last.Y, after.Y, 1e-9);
  }
}

TEST(Entity2Hatch, AnEdgeOfType5GivesNoCurve)
{
  Hatch2Fields fields;
  fields.UnknownEdge = true;
  EntityRead read(acR2000, {{0x40, Hatch2Record(acR2000, fields)}});
  auto* hatch = read.LoadAs<TkvCADHatch>(0x40);
  ASSERT_TRUE(hatch);
  EXPECT_FALSE(read.Failed());
  EXPECT_EQ(hatch->GetBoundaryData(0)->Count(), 4);
}

TEST(Entity2Hatch, APathFlagged4ReadsThePixelSize)
{
  for (const TkvDWGVersion version : {acR14, acR2004, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    Hatch2Fields fields;
    fields.PixelPath = true;
    fields.SeedCount = 2;
    EntityRead read(version, {{0x40, Hatch2Record(version, fields)}});
    auto* hatch = read.LoadAs<TkvCADHatch>(0x40);
    ASSERT_TRUE(hatch);
    EXPECT_FALSE(read.Failed());
    const Tkv2DBoundaryList& path = *hatch->GetBoundaryData(0);
    EXPECT_EQ(path.GetBoundaryType(), 6);
    ASSERT_EQ(path.Count(), 1);
    const auto* polyline = dynamic_cast<const Tkv2DPolyline*>(path[0]);
    ASSERT_TRUE(polyline);
    EXPECT_EQ(polyline->GetVertexesCount(), 3);
    EXPECT_TRUE(polyline->GetClosed());
    EXPECT_EQ(polyline->GetBulge(0), 0.5);
  }
}

// R2000 has no gradient block; from R2004 flag 0 reads the whole block and names no gradient; a shift of 0 centres
// the gradient; a third colour is read and dropped; the single-colour flag and the tint are kept.
TEST(Entity2Hatch, GradientBlocks)
{
  struct Case {
    const char* Name;
    TkvDWGVersion Version;
    Hatch2Gradient Gradient;
    TkvGradientType Type;
    bool Centred;
  };
  const Case cases[] = {
      {"R2004, flag 0", acR2004, {0, 0, 0, {0xC2112233u, 0xC2445566u}, u"LINEAR"}, gtNone, true},
      {"R2004, linear, shift 0.5", acR2004, {1, Hatch2Pi / 6, 0.5, {0xC2112233u, 0xC2445566u}, u"LINEAR"},
       gtLinear, false},
      {"R2007, three colours, shift 0", acR2007,
       {1, 0, 0, {0xC2112233u, 0xC2445566u, 0xC2778899u}, u"CYLINDER"}, gtCylinder, true},
      {"R2010, two colours and a tint", acR2010, {1, 0, 0, {0xC2112233u, 0xC2445566u}, u"LINEAR", 0, 0.25},
       gtLinear, true},
      {"R2013, one colour", acR2013, {1, 0, 0, {0xC3000005u}, u"SPHERICAL", 1, 0.75}, gtSpherical, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Hatch2Fields fields;
    fields.Gradient = c.Gradient;
    EntityRead read(c.Version, {{0x40, Hatch2Record(c.Version, fields)}});
    auto* hatch = read.LoadAs<TkvCADHatch>(0x40);
    ASSERT_TRUE(hatch);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(hatch->GetGradientType(), c.Type);
    EXPECT_EQ(hatch->GetGradientUseCenter(), c.Centred);
    EXPECT_NEAR(hatch->GetGradientAngle(), c.Gradient.Angle * 180 / Hatch2Pi, 1e-9);
    EXPECT_EQ(hatch->GetGradientOneColor(), c.Gradient.OneColor != 0);
    EXPECT_EQ(hatch->GetGradientTint(), c.Gradient.Tint);
    for (size_t i = 0; i < std::min<size_t>(2, c.Gradient.Colors.size()); ++i) {
      const TkvColorCAD want = ColorOfDwgColorValue(c.Gradient.Colors[i]);
      EXPECT_EQ(hatch->GetGradientColorCAD(static_cast<int>(i)).Active, want.Active);
      EXPECT_EQ(hatch->GetGradientColorCAD(static_cast<int>(i)).Color, want.Color);
    }
    // The pattern that follows the block is read in its place (the block took exactly its bits).
    EXPECT_EQ(hatch->HatchPatternData()->PatternCount(), 2);
  }
  // R2000: the record starts with the elevation; a gradient block would shift it.
  Hatch2Fields fields;
  fields.Elevation = 4;
  EntityRead read(acR2000, {{0x40, Hatch2Record(acR2000, fields)}});
  auto* hatch = read.LoadAs<TkvCADHatch>(0x40);
  ASSERT_TRUE(hatch);
  EXPECT_EQ(hatch->GetElevation().Z, 4);
  EXPECT_EQ(hatch->GetGradientType(), gtNone);
}

// A solid hatch is handed over to a curve polygon while it is read: the polygon is the loaded and registered object,
// it has the paths and reads no pattern lines.
TEST(Entity2Hatch, ASolidHatchBecomesACurvePolygon)
{
  for (const TkvDWGVersion version : {acR14, acR2000, acR2007, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    Hatch2Fields fields;
    fields.Solid = true;
    fields.Elevation = 1;
    EntityRead read(version, {{0x40, Hatch2Record(version, fields)}});
    TkvDXFEntity* loaded = read.Load(0x40);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(read.Failed());
    auto* polygon = dynamic_cast<TkvCADCurvePolygon*>(loaded);
    ASSERT_TRUE(polygon);
    EXPECT_FALSE(dynamic_cast<TkvCADHatch*>(loaded));
    EXPECT_TRUE(polygon->GetSolidFill());
    EXPECT_EQ(polygon->GetHandle(), 0x40u);
    EXPECT_EQ(polygon->GetElevation().Z, 1);
    EXPECT_EQ(polygon->BoundaryDataCount(), 1);
    EXPECT_EQ(polygon->GetBoundaryData(0)->Count(), 4);
    auto& map = read.Read.Reader.FObjMap;
    EXPECT_EQ(map.GetMapElement(map.IndexOfHandle(0x40)).Obj, loaded);
  }
}

// Counts beyond the record fail the object with the reader's error before anything is made; a solid hatch that fails
// after its hand-over leaves nothing behind (the sanitizers see every object freed once).
TEST(Entity2Hatch, CountsBeyondTheRecordFailTheObject)
{
  struct Case {
    const char* Name;
    Hatch2Fields Fields;
  };
  Hatch2Fields paths;
  paths.PathCount = 0x7FFFFFF;
  Hatch2Fields solidPaths = paths;
  solidPaths.Solid = true;
  const Case cases[] = {{"paths", paths}, {"solid, paths", solidPaths}};
  for (const TkvDWGVersion version : {acR2000, acR2010}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " " + c.Name);
      EntityRead read(version, {{0x40, Hatch2Record(version, c.Fields)}});
      EXPECT_FALSE(read.Load(0x40));
      EXPECT_TRUE(read.LeftOut(0x40));
      auto& map = read.Read.Reader.FObjMap;
      EXPECT_FALSE(map.GetMapElement(map.IndexOfHandle(0x40)).Obj);
    }
  }
}

// MPOLYGON: the version, polyline paths with the closed bit first and flags 7, a solid one stays a multi-polygon,
// the fill colour and the offset.
TEST(Entity2Hatch, MPolygonPathsAndFill)
{
  for (const TkvDWGVersion version : {acR2000, acR2004, acR2007}) {
    for (const bool solid : {false, true}) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + (solid ? " solid" : ""));
      const auto record = EntityRecord(version, 87, 0x40, EntityCommon{}, [&](DWGRecordWriter& w) {
        auto& d = w.D();
        d.BL(1);  // version
        if (version >= acR2004) WriteHatch2Gradient(w, {});
        if (version >= acR2007) w.TV(u"SOLID");
        d.BD(0);
        d.Point3BD({0, 0, 1});
        if (version < acR2007) w.TV(u"SOLID");
        d.B(solid);
        d.BL(1);  // one path
        d.B(true), d.B(false);  // closed, no bulges
        d.BL(4);
        d.Point2RD(0, 0), d.Point2RD(1, 0), d.Point2RD(1, 1), d.Point2RD(0, 1);
        d.BS(0);  // pattern type
        if (!solid) d.BD(0), d.BD(1), d.B(false), d.BS(0);
        d.BS(3);  // fill colour
        d.Point2RD(2, 3);
        d.BL(0);  // seeds
      });
      EntityRead read(version, {{0x40, record}});
      auto* polygon = read.LoadAs<TkvCADMPolygon>(0x40);
      ASSERT_TRUE(polygon);
      EXPECT_FALSE(read.Failed());
      EXPECT_EQ(polygon->GetSolidFill(), solid);
      ASSERT_EQ(polygon->BoundaryDataCount(), 1);
      EXPECT_EQ(polygon->GetBoundaryData(0)->GetBoundaryType(), 7);
      const auto* polyline = dynamic_cast<const Tkv2DPolyline*>(polygon->GetBoundaryData(0)->GetItem(0));
      ASSERT_TRUE(polyline);
      EXPECT_TRUE(polyline->GetClosed());
      EXPECT_EQ(polyline->GetVertexesCount(), 4);
      EXPECT_EQ(polygon->GetFillColor().Color, 3u);
      EXPECT_EQ(polygon->GetOffset(), (TFPoint{2, 3, 0}));
    }
  }
}

}  // namespace entity2_hatch_test
