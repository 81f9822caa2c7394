// LEADER, TOLERANCE and MLINE records built with the bit writer and read back, and the DSTYLE overrides of their
// "ACAD" extended data applied through their readers.
#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvTolerances.h"
#include "foundation/ExtData.h"

namespace entity2_leader_test {

using entitytest::EntityCommon;
using entitytest::EntityRead;
using entitytest::EntityRecord;
using qtest::DWGRecordWriter;

constexpr uint64_t Leader2ACAD = 0x12;

// A LEADER with its annotation type and vertices (a count beyond them stated as AVertices), the DIMGAP and DIMASZ
// (0.75) fields of R13 and R14, the hook line's direction bit (with the X direction) and the record's hook-line bit.
std::vector<uint8_t> Leader2Record(TkvDWGVersion V, int AAnnotation, const std::vector<TFPoint>& APoints,
                                   int AVertices = -1, bool AHookDir = true, bool AHookBit = false)
{
  const auto data = [&](DWGRecordWriter& w) {
    auto& d = w.D();
    d.B(false), d.BS(AAnnotation), d.BS(0);
    d.BL(AVertices >= 0 ? AVertices : static_cast<int>(APoints.size()));
    for (const TFPoint& point : APoints) d.Point3BD(point);
    d.Point3BD({0, 0, 0}), d.Point3BD({0, 0, 1}), d.Point3BD({1, 0, 0}), d.Point3BD({0, 0, 0});
    if (V >= acR14) d.Point3BD({0, 0, 0});
    if (V <= acR14) d.BD(0.09);
    if (V < acR2010) d.BD(2), d.BD(6);
    d.B(AHookDir), d.B(true);
    if (V <= acR14) d.BS(0), d.BD(0.75), d.BB(0), d.BS(0);
    d.BS(0), d.B(AHookBit), d.B(false);
  };
  return EntityRecord(V, 45, 0x40, EntityCommon{}, data, [](DWGRecordWriter& w) { w.H(5, 0), w.H(5, 0); });
}

// A LEADER of two vertices, (0, 0) and (10, 0).
std::vector<uint8_t> Leader2Record(TkvDWGVersion V, int AAnnotation, int AVertices = 2)
{
  return Leader2Record(V, AAnnotation, {{0, 0, 0}, {10, 0, 0}}, AVertices);
}

TEST(Entity2Leader, FieldsAndTheHookLine)
{
  for (const TkvDWGVersion version : entitytest::EntityReleases()) {
    for (const int annotation : {0, 3}) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " annotation " + std::to_string(annotation));
      EntityRead read(version, {{0x40, Leader2Record(version, annotation)}});
      auto* leader = read.LoadAs<TkvDXFLeader>(0x40);
      ASSERT_TRUE(leader);
      EXPECT_FALSE(read.Failed());
      EXPECT_TRUE(leader->GetArrowhead());
      // The style's text position is 0: no hook moves a vertex (see DStyleOverrides for one that does).
      ASSERT_EQ(leader->Controls().Count(), 2);
      EXPECT_EQ(leader->Controls()[1], (TFPoint{10, 0, 0}));
      // R13 and R14 take the arrow size from their DIMASZ field.
      if (version <= acR14) {
        EXPECT_EQ(leader->GetArrowSize(), 0.75);
      }
    }
  }
}

// The record leaves a hook line implicit: a leader that points at an annotation and whose last segment slants more
// than 15 degrees off the X direction ends in a hook of one arrow length (R13 and R14: the record's DIMASZ, 0.75;
// later: the style's DIMASZ times DIMSCALE), which becomes a vertex before the last one, with the hook-line flag, as
// the release's own DXF files give it. The hook goes along the X direction with the direction bit clear (against
// it when set), towards the last vertex.
TEST(Entity2Leader, AnImplicitHookLineBecomesAVertex)
{
  struct Case {
    const char* Name;
    int Annotation;
    std::vector<TFPoint> Points;
    bool HookDir;
    bool HookBit;
    bool Hook;
  };
  const std::vector<TFPoint> slant45 = {{0, 0, 0}, {4, 2, 0}, {6, 2, 0}, {8, 0, 0}};
  const Case cases[] = {
      {"a tolerance at the end of a 45-degree segment", 1, slant45, false, false, true},
      {"a text, the hook against the X direction", 0, slant45, true, false, true},
      {"a block reference at the end of a 20-degree segment", 2, {{0, 0, 0}, {10, 3.64, 0}}, false, false, true},
      {"a horizontal last segment", 0, {{0, 0, 0}, {4, 2, 0}, {6, 2, 0}}, false, false, false},
      {"a last segment 10 degrees off", 1, {{0, 0, 0}, {10, 1.76, 0}}, false, false, false},
      {"a last segment going back along the X direction", 1, {{8, 4, 0}, {4, 2, 0}, {0, 2, 0}}, true, false, false},
      {"no annotation", 3, slant45, false, false, false},
      {"the hook-line bit set: the hook's vertex is one of the record's", 1, slant45, false, true, false},
      {"one vertex", 1, {{1, 1, 0}}, false, false, false},
  };
  for (const TkvDWGVersion version : {acR14, acR2000, acR2010}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + ": " + c.Name);
      EntityRead read(version, {{0x40, Leader2Record(version, c.Annotation, c.Points, -1, c.HookDir, c.HookBit)}});
      auto* leader = read.LoadAs<TkvDXFLeader>(0x40);
      ASSERT_TRUE(leader);
      EXPECT_FALSE(read.Failed());
      const std::vector<TFPoint> file = leader->FileControlPoints();
      EXPECT_EQ(leader->GetHookLine(), c.Hook || c.HookBit);
      if (!c.Hook) {
        EXPECT_EQ(file, c.Points);
        continue;
      }
      const auto* style = EntityAs<TkvDXFDimensionStyle>(leader->GetDimStyle());
      ASSERT_TRUE(style);
      const double arrow = (version <= acR14 ? 0.75 : style->GetArrowSize()) * style->GetScale();
      ASSERT_GT(arrow, 0);
      std::vector<TFPoint> want = c.Points;
      const TFPoint last = want.back();
      want.insert(want.end() - 1, TFPoint{last.X + (c.HookDir ? arrow : -arrow), last.Y, 0});
      ASSERT_EQ(file.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(file[i].X, want[i].X, 1e-12) << i;
        EXPECT_NEAR(file[i].Y, want[i].Y, 1e-12) << i;
      }
    }
  }
}

TEST(Entity2Leader, AVertexCountBeyondTheRecordFails)
{
  EntityRead read(acR2000, {{0x40, Leader2Record(acR2000, 3, 0x7FFFFFF)}});
  EXPECT_FALSE(read.Load(0x40));
  EXPECT_TRUE(read.LeftOut(0x40));
}

// The DSTYLE block, applied with the model: 40 inside braces sets the arrow scale (0 keeps the style's), 41 the
// arrow size, 77 the text position; an unresolved style is "STANDARD"; DIMBLK1 = DIMBLK2 given by name becomes
// DIMLDRBLK. The slanting last segment ends in a hook vertex; with text position 1 the text annotation's end moves back
// by the annotation width; annotation type 3 gets neither.
TEST(Entity2Leader, DStyleOverrides)
{
  struct Case {
    const char* Name;
    double Scale;
    double WantScale;  // -1: the style's
    int Annotation;
  };
  const Case cases[] = {{"40 = 2.0", 2.0, 2.0, 0}, {"40 = 0.0, annotation 3", 0.0, -1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EntityRead read(acR2000, {{0x40, Leader2Record(acR2000, c.Annotation, {{0, 0, 0}, {10, 5, 0}})}});
    TkvDXFConverter& document = *read.Read.Document;
    auto* leader = read.LoadAs<TkvDXFLeader>(0x40);
    ASSERT_TRUE(leader);
    read.Read.Reader.FACADAppID = Leader2ACAD;
    TdwgLeader reader;
    reader.FReader = &read.Read.Reader;
    reader.FEntity = leader;
    reader.FHandle = 0x40;
    reader.FAnnotationType = c.Annotation;
    reader.FTextAnnotationWidth = 6;
    TObjectPtr<TkvCADExtendedData> block(new TkvCADExtendedData());
    block->AddInt64(1001, Leader2ACAD, 1005);
    block->AddString(1000, u"DSTYLE", 1000);
    block->AddByte(1002, 0, 1070);
    block->AddInt16(1070, 40, 1070);
    block->AddDouble(1040, c.Scale, 1040);
    block->AddInt16(1070, 41, 1070);
    block->AddDouble(1040, 0.5, 1040);
    block->AddInt16(1070, 77, 1070);
    block->AddInt16(1070, 1, 1070);
    block->AddInt16(1070, 6, 1070);
    block->AddString(1000, u"_DOT", 1000);
    block->AddInt16(1070, 7, 1070);
    block->AddString(1000, u"_DOT", 1000);
    block->AddByte(1002, 1, 1070);
    reader.FEEDataList.push_back(std::move(block));
    // Before it is applied, the block changes nothing.
    EXPECT_TRUE(reader.ApplyExtendedData(reader.FEEDataList[0].get(), Leader2ACAD));
    EXPECT_TRUE(reader.FOverrides.Empty());
    const bool hasDot = document.BlockByName(u"_DOT") != nullptr;
    reader.ApplyToModel(read.Read.Reader);
    reader.FEntity = nullptr;
    TkvDXFEntity* standard = document.DimensionStyleByName(u"STANDARD");
    EXPECT_EQ(leader->GetDimStyle(), standard);
    EXPECT_EQ(leader->GetArrowSize(), 0.5);
    EXPECT_TRUE(reader.FOverrides.Contains(vnDIMSCALE));
    EXPECT_TRUE(reader.FOverrides.Contains(vnDIMASZ));
    EXPECT_TRUE(reader.FOverrides.Contains(vnDIMBLK1) && reader.FOverrides.Contains(vnDIMBLK2));
    EXPECT_EQ(reader.FTAD, 1);
    if (c.Annotation == 3) {
      EXPECT_EQ(leader->Controls().Count(), 2);
    } else {
      ASSERT_EQ(leader->Controls().Count(), 3);
      EXPECT_EQ(leader->Controls()[1].Y, 5);
      EXPECT_GT(leader->Controls()[1].X, 10);
      EXPECT_EQ(leader->Controls()[2], (TFPoint{4, 5, 0}));
    }
    if (c.WantScale > 0) {
      EXPECT_EQ(leader->GetArrowScale(), c.WantScale);
    }
    else EXPECT_NE(leader->GetArrowScale(), 0.0);
    if (hasDot) {
      EXPECT_EQ(leader->GetDIMLDRBLK(), document.BlockByName(u"_DOT"));
    }
    else EXPECT_TRUE(read.Read.Reader.FArrows.count(u"_DOT"));
  }
}

std::vector<uint8_t> Tolerance2Record(TkvDWGVersion V)
{
  const auto data = [&](DWGRecordWriter& w) {
    auto& d = w.D();
    if (V <= acR14) d.BS(0), d.BD(0.25), d.BD(0.1);
    d.Point3BD({1, 2, 0}), d.Point3BD({1, 0, 0}), d.Point3BD({0, 0, 1});
    w.TV(u"{\\Fgdt;j}%%v0.1\t");
  };
  return EntityRecord(V, 46, 0x40, EntityCommon{}, data, [](DWGRecordWriter& w) { w.H(5, 0); });
}

TEST(Entity2Tolerance, FieldsAndTheDStylePairs)
{
  for (const TkvDWGVersion version : entitytest::EntityReleases()) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    EntityRead read(version, {{0x40, Tolerance2Record(version)}});
    auto* tolerance = read.LoadAs<TkvDXFTolerance>(0x40);
    ASSERT_TRUE(tolerance);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(tolerance->GetPoint(), (TFPoint{1, 2, 0}));
    EXPECT_EQ(tolerance->GetText(), u"{\\Fgdt;j}%%v0.1^I");  // no escapes decoded; the tab as "^I"
    if (version <= acR14) {
      EXPECT_EQ(tolerance->GetHeight(), 0.25);
    }
  }
  // 176 = 1: red dimension lines; 40 the scale, 140 the height, 147 the gap; the walk ends at the closing brace.
  EntityRead read(acR14, {{0x40, Tolerance2Record(acR14)}});
  auto* tolerance = read.LoadAs<TkvDXFTolerance>(0x40);
  ASSERT_TRUE(tolerance);
  read.Read.Reader.FACADAppID = Leader2ACAD;
  TdwgTolerance reader;
  reader.FReader = &read.Read.Reader;
  reader.FEntity = tolerance;
  TkvCADExtendedData block;
  block.AddInt64(1001, Leader2ACAD, 1005);
  block.AddString(1000, u"DSTYLE", 1000);
  block.AddByte(1002, 0, 1070);
  block.AddInt16(1070, 176, 1070), block.AddInt16(1070, 1, 1070);
  block.AddInt16(1070, 40, 1070), block.AddDouble(1040, 3, 1040);
  block.AddInt16(1070, 140, 1070), block.AddDouble(1040, 0.5, 1040);
  block.AddInt16(1070, 147, 1070), block.AddDouble(1040, 0.2, 1040);
  block.AddByte(1002, 1, 1070);
  block.AddInt16(1070, 140, 1070), block.AddDouble(1040, 9, 1040);
  EXPECT_TRUE(reader.ApplyExtendedData(&block, Leader2ACAD));
  reader.ApplyToModel(read.Read.Reader);
  reader.FEntity = nullptr;
  EXPECT_EQ(tolerance->GetDimlineColor().Active, acIndexColor);
  EXPECT_EQ(tolerance->GetDimlineColor().Color, 1u);
  EXPECT_EQ(tolerance->GetDimScaleOverall(), 3);
  EXPECT_EQ(tolerance->GetHeight(), 0.5);
  EXPECT_TRUE(tolerance->HasOwnGAP());
  EXPECT_NEAR(tolerance->GetGAP(), 0.2, 1e-12);
}

TEST(Entity2MLine, VerticesAndSegmentParameters)
{
  for (const TkvDWGVersion version : {acR14, acR2000, acR2007, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    const auto data = [&](DWGRecordWriter& w) {
      auto& d = w.D();
      d.BD(2), d.RC(1), d.Point3BD({1, 1, 0}), d.Point3BD({0, 0, 1}), d.BS(3);
      d.RC(2);  // lines
      d.BS(2);  // vertices
      for (int v = 0; v < 2; ++v) {
        d.Point3BD({v * 10.0, 0, 0}), d.Point3BD({1, 0, 0}), d.Point3BD({0, 1, 0});
        d.BS(2), d.BD(0.5), d.BD(0.25), d.BS(1), d.BD(9);
        d.BS(1), d.BD(-0.5), d.BS(0);
      }
    };
    EntityRead read(version, {{0x40, EntityRecord(version, 47, 0x40, EntityCommon{}, data,
                                                  [](DWGRecordWriter& w) { w.H(5, 0); })}});
    auto* mline = read.LoadAs<TkvCADMLine>(0x40);
    ASSERT_TRUE(mline);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(mline->GetScaleFactor(), 2);
    EXPECT_EQ(mline->GetJustify(), 1);
    EXPECT_EQ(mline->GetFlags(), 3);
    ASSERT_EQ(mline->ItemsCount(), 2);
    const TkvMVertex& second = *mline->GetItem(1);
    EXPECT_EQ(second.GetPoint().X, 10);
    EXPECT_EQ(second.GetMiter(), (TFPoint{0, 1, 0}));
    ASSERT_EQ(second.ParamsCount(), 2);
    EXPECT_EQ(second.GetParam(0, 1), 0.25f);
    EXPECT_EQ(second.GetParam(1, 0), -0.5f);
    EXPECT_EQ(second.GetPCount(1), 2);  // completed to two values
  }
  // A vertex count beyond the record.
  const auto huge = [](DWGRecordWriter& w) {
    auto& d = w.D();
    d.BD(1), d.RC(0), d.Point3BD({0, 0, 0}), d.Point3BD({0, 0, 1}), d.BS(0), d.RC(1), d.BS(30000);
  };
  EntityRead read(acR2000, {{0x40, EntityRecord(acR2000, 47, 0x40, EntityCommon{}, huge)}});
  EXPECT_FALSE(read.Load(0x40));
  EXPECT_TRUE(read.LeftOut(0x40));
}

}  // namespace entity2_leader_test
