// The entity records of the R2000 writer, decoded with the DWG reader's bit stream (which shares no code with the
// writer) after the independent container check: one record per simple kind, the dispatch's routes (placeholder
// points, group export) and what a save leaves in the document.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <numbers>

#include "document/DXFConv.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSplines.h"
#include "dwg-read/DWGImage.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvProxy.h"
#include "DWGRecordView.h"
#include "entities/DXFConvFlat.h"
#include "foundation/kvFunctionGeometry.h"
#include "support/DWGWriterProbe.h"
#include "support/DXFGroupPairReader.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace entityrecords_test {

// The real writer with the test clock.
class TEntityRecordsWriter : public TkvCADtoDWG {
public:
  explicit TEntityRecordsWriter(TkvCADImage* APicture) : TkvCADtoDWG(APicture) {}

protected:
  TkvDateTime CurrentDateTime() const override { return qtest::DWGTestTime(); }
};

std::vector<uint8_t> SaveEntityDrawing(TkvCADImage& APicture)
{
  APicture.GetExtents();
  TEntityRecordsWriter writer(&APicture);
  return qtest::SaveDWG(writer);
}

// A record's data after the common entity data (colour, line-type scale, line-type and plot-style flags,
// invisibility, line weight); AInvisible receives the invisibility.
TdwgBitStream EntityDataOf(const qtest::TDWGRecords& AFile, const qtest::TDWGRecordView& ARecord,
                           int* AInvisible = nullptr)
{
  // The frame read again as an entity's (the record view takes codes above 47 for objects).
  TdwgBitStream bits = AFile.At(ARecord.DataStart);
  bits.SetLimit(ARecord.HandleStream);
  bits.ReadOT();
  bits.ReadRL();
  bits.ReadHandle(0);
  for (int32_t size = bits.ReadBS(); size > 0; size = bits.ReadBS()) {
    bits.ReadHandle(0);
    for (int32_t i = 0; i < size; ++i) bits.ReadRC();
  }
  bits.ReadBit();    // graphic
  bits.Read2Bits();  // entity mode
  bits.ReadBL();     // reactors
  bits.ReadBit();    // no links
  bits.ReadBS();   // colour
  bits.ReadBD();   // line-type scale
  bits.Read2Bits();
  bits.Read2Bits();
  const int invisible = bits.ReadBS();
  if (AInvisible) *AInvisible = invisible;
  bits.ReadRC();  // line weight
  return bits;
}

const qtest::TDWGRecordView& RecordOf(const qtest::TDWGRecords& AFile, const TkvDXFEntity* AEntity)
{
  const qtest::TDWGRecordView* record = AFile.Find(AEntity->GetHandle());
  if (!record) throw Exception(u"No record of the entity");
  return *record;
}

void ExpectEntityPoint(const TFPoint& AActual, const TFPoint& AExpected, double AEps = 1e-12)
{
  EXPECT_NEAR(AActual.X, AExpected.X, AEps);
  EXPECT_NEAR(AActual.Y, AExpected.Y, AEps);
  EXPECT_NEAR(AActual.Z, AExpected.Z, AEps);
}

constexpr double kEntityDeg = std::numbers::pi / 180.0;

}  // namespace entityrecords_test

TEST(EntityRecords, LinesWithAndWithoutZ)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  TkvDXFLine* flat = qtest::AddDWGLine(*picture, {1, 2, 0}, {1, 7, 0});
  TkvDXFLine* raised = qtest::AddDWGLine(*picture, {1, 2, 3}, {4, 5, 3});
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();

  const qtest::TDWGRecordView& first = RecordOf(records, flat);
  EXPECT_EQ(first.Type, 19);
  TdwgBitStream a = EntityDataOf(records, first);
  EXPECT_EQ(a.ReadBit(), 1);  // both Z are 0
  EXPECT_EQ(a.ReadRD(), 1);
  EXPECT_EQ(a.ReadDD(1), 1);
  EXPECT_EQ(a.ReadRD(), 2);
  EXPECT_EQ(a.ReadDD(2), 7);
  EXPECT_EQ(a.ReadBT(), 0);
  ExpectEntityPoint(a.ReadBE(), {0, 0, 1});
  EXPECT_EQ(a.BitsLeft(), 0u);

  TdwgBitStream b = EntityDataOf(records, RecordOf(records, raised));
  EXPECT_EQ(b.ReadBit(), 0);
  EXPECT_EQ(b.ReadRD(), 1);
  EXPECT_EQ(b.ReadDD(1), 4);
  EXPECT_EQ(b.ReadRD(), 2);
  EXPECT_EQ(b.ReadDD(2), 5);
  EXPECT_EQ(b.ReadRD(), 3);
  EXPECT_EQ(b.ReadDD(3), 3);
  // The handles: a null extension dictionary, the neighbours (the other line, in the chain), the layer.
  const qtest::TDWGRecordView& second = RecordOf(records, raised);
  ASSERT_GE(second.Handles.size(), 4u);
  EXPECT_EQ(second.Handles[1].Handle, flat->GetHandle());
}

TEST(EntityRecords, TextsWithTheirOptionalFieldsAbsentAndPresent)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  auto* plain = qtest::AddEntityToModel(*picture, new TkvDXFText());
  plain->SetPoint({1, 2, 0});
  plain->SetHeight(2.5);
  plain->SetScale(0);
  plain->SetText(u"plain");
  auto* full = qtest::AddEntityToModel(*picture, new TkvDXFText());
  full->SetPoint({1, 2, 3});
  full->SetPoint1({5, 2, 3});
  full->SetHeight(2.5);
  full->SetScale(0.8);
  full->SetRotation(30);
  full->SetObliqueAngle(100);
  full->SetGeneration(2);
  full->SetHAlign(1);
  full->SetVAlign(2);
  full->SetText(u"full");
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();

  const qtest::TDWGRecordView& plainRecord = RecordOf(records, plain);
  EXPECT_EQ(plainRecord.Type, 1);
  TdwgBitStream a = EntityDataOf(records, plainRecord);
  EXPECT_EQ(a.ReadRC(), 0xFF);  // every optional field absent
  EXPECT_EQ(a.ReadRD(), 1);
  EXPECT_EQ(a.ReadRD(), 2);
  ExpectEntityPoint(a.ReadBE(), {0, 0, 1});
  EXPECT_EQ(a.ReadBT(), 0);
  EXPECT_EQ(a.ReadRD(), 2.5);
  EXPECT_EQ(qtest::DWGViewText(a), "plain");
  EXPECT_EQ(a.BitsLeft(), 0u);

  TdwgBitStream b = EntityDataOf(records, RecordOf(records, full));
  EXPECT_EQ(b.ReadRC(), 0x00);  // every optional field present
  EXPECT_EQ(b.ReadRD(), 3);
  EXPECT_EQ(b.ReadRD(), 1);
  EXPECT_EQ(b.ReadRD(), 2);
  EXPECT_EQ(b.ReadDD(1), 5);
  EXPECT_EQ(b.ReadDD(2), 2);
  ExpectEntityPoint(b.ReadBE(), {0, 0, 1});
  EXPECT_EQ(b.ReadBT(), 0);
  EXPECT_NEAR(b.ReadRD(), -80 * kEntityDeg, 1e-6);
  EXPECT_NEAR(b.ReadRD(), 30 * kEntityDeg, 1e-12);
  EXPECT_EQ(b.ReadRD(), 2.5);
  EXPECT_NEAR(b.ReadRD(), 0.8, 1e-6);
  EXPECT_EQ(qtest::DWGViewText(b), "full");
  EXPECT_EQ(b.ReadBS(), 2);
  EXPECT_EQ(b.ReadBS(), 1);
  EXPECT_EQ(b.ReadBS(), 2);
  EXPECT_EQ(b.BitsLeft(), 0u);
}

// A text fitted between two points is drawn with a width factor and the direction of its points; the record holds the
// width factor and rotation it was given, and its insertion point as given.
TEST(EntityRecords, AFitTextKeepsTheWidthFactorAndRotationItWasGiven)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  auto* fit = qtest::AddEntityToModel(*picture, new TkvDXFText());
  fit->SetPoint({1, 2, 0});
  fit->SetPoint1({41, 2, 0});
  fit->SetHeight(2);
  fit->SetScale(0.5);
  fit->SetRotation(20);
  fit->SetHAlign(5);
  fit->SetText(u"fit");
  picture->GetConverter()->Loads(fit);
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  ASSERT_NE(fit->GetScale(), 0.5) << "the alignment draws the text with a width factor of its own";
  ASSERT_EQ(fit->GetRotation(), 0);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  TdwgBitStream bits = EntityDataOf(records, RecordOf(records, fit));
  EXPECT_EQ(bits.ReadRC(), static_cast<uint8_t>(~(0x02 | 0x08 | 0x10 | 0x40)));
  EXPECT_EQ(bits.ReadRD(), 1);
  EXPECT_EQ(bits.ReadRD(), 2);
  EXPECT_EQ(bits.ReadDD(1), 41);
  EXPECT_EQ(bits.ReadDD(2), 2);
  ExpectEntityPoint(bits.ReadBE(), {0, 0, 1});
  EXPECT_EQ(bits.ReadBT(), 0);
  EXPECT_NEAR(bits.ReadRD(), 20 * kEntityDeg, 1e-12);
  EXPECT_EQ(bits.ReadRD(), 2);
  EXPECT_EQ(bits.ReadRD(), 0.5);
  EXPECT_EQ(qtest::DWGViewText(bits), "fit");
}

// The invisibility and layer written are the entity's own: a layer turned off hides its entities without making them
// invisible, and an entity without a layer (an arrow block's, made for the save) is on layer "0", never the current
// layer.
TEST(EntityRecords, InvisibilityAndLayerAreTheEntitysOwn)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  TkvDXFEntity* off = picture->GetConverter()->LayerByName(u"Off");
  off->SetVisible(false);
  TkvDXFLine* onOff = qtest::AddDWGLine(*picture, {0, 0, 0}, {1, 0, 0});
  onOff->SetLayer(off);
  TkvDXFLine* hidden = qtest::AddDWGLine(*picture, {0, 1, 0}, {1, 1, 0});
  hidden->SetVisibility(false);
  TkvDXFLine* unlayered = qtest::AddDWGLine(*picture, {0, 2, 0}, {1, 2, 0});
  unlayered->SetLayer(nullptr);
  picture->GetConverter()->HeadVarStructRef().CLayer = u"Off";
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  int invisible = -1;
  (void)EntityDataOf(records, RecordOf(records, onOff), &invisible);
  EXPECT_EQ(invisible, 0);
  (void)EntityDataOf(records, RecordOf(records, hidden), &invisible);
  EXPECT_EQ(invisible, 1);

  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file);
  dwg->loadFromStream(stream);
  const TkvDXFBlock* model = dwg->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_TRUE(model && model->GetCount() == 3);
  const TkvDXFEntity* layer = model->GetEntity(2)->GetLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(UnicodeToUtf8(layer->GetName()), "0");
}

TEST(EntityRecords, ObliqueAnglesAreReducedByTheirPeriodOf180Degrees)
{
  using namespace entityrecords_test;
  const std::pair<double, double> cases[] = {{100, -80}, {200, 20}, {30, 30}, {-100, 80}, {-30, -30}, {275, -85}};
  auto picture = qtest::NewDWGPicture();
  std::vector<TkvDXFText*> texts;
  for (const auto& [angle, written] : cases) {
    auto* text = qtest::AddEntityToModel(*picture, new TkvDXFText());
    text->SetHeight(1);
    text->SetObliqueAngle(angle);
    text->SetText(u"x");
    texts.push_back(text);
  }
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    TdwgBitStream bits = EntityDataOf(records, RecordOf(records, texts[i]));
    const uint8_t flags = bits.ReadRC();
    ASSERT_EQ(flags & 0x04, 0);  // the oblique angle is present
    bits.ReadRD();
    bits.ReadRD();
    bits.ReadBE();
    bits.ReadBT();
    EXPECT_NEAR(bits.ReadRD(), cases[i].second * kEntityDeg, 1e-6);
  }
}

TEST(EntityRecords, AnLWPolylineWithBulgesAndWidths)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  auto* polyline = new TkvDXFLWPolyline();
  const TFPoint points[] = {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}};
  for (int i = 0; i < 3; ++i) {
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint(points[i]);
    if (i == 1) vertex->SetBulge(0.5);
    if (i == 2) {
      vertex->SetStartWidth(1);
      vertex->SetEndWidth(2);
    }
    ASSERT_GE(polyline->AddEntity(vertex.get()), 0);
    vertex.release();
  }
  polyline->SetClosed(true);
  qtest::AddEntityToModel(*picture, polyline);
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  const qtest::TDWGRecordView& record = RecordOf(records, polyline);
  EXPECT_EQ(record.Type, 77);
  TdwgBitStream bits = EntityDataOf(records, record);
  EXPECT_EQ(bits.ReadBS(), 0x200 | 0x10 | 0x20);
  EXPECT_EQ(bits.ReadBL(), 3);
  EXPECT_EQ(bits.ReadBL(), 3);
  EXPECT_EQ(bits.ReadBL(), 3);
  EXPECT_EQ(bits.ReadRD(), 0);
  EXPECT_EQ(bits.ReadRD(), 0);
  EXPECT_EQ(bits.ReadDD(0), 10);
  EXPECT_EQ(bits.ReadDD(0), 0);
  EXPECT_EQ(bits.ReadDD(10), 10);
  EXPECT_EQ(bits.ReadDD(0), 5);
  for (double bulge : {0.0, 0.5, 0.0}) EXPECT_EQ(bits.ReadBD(), bulge);
  for (double width : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0}) EXPECT_EQ(bits.ReadBD(), width);
  EXPECT_EQ(bits.BitsLeft(), 0u);
}

TEST(EntityRecords, FacesCarryTheirInvisibleEdgeFlags)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  std::vector<TkvDXF3dFace*> faces;
  for (int flags : {0, 5}) {
    auto* face = qtest::AddEntityToModel(*picture, new TkvDXF3dFace());
    face->SetPoint({0, 0, flags == 0 ? 0.0 : 2.0});
    face->SetPoint1({4, 0, 2});
    face->SetPoint2({4, 4, 2});
    face->SetPoint3({0, 4, 2});
    face->SetFlags(flags);
    faces.push_back(face);
  }
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  for (TkvDXF3dFace* face : faces) {
    const bool edges = face->GetFlags() != 0;
    SCOPED_TRACE(face->GetFlags());
    const qtest::TDWGRecordView& record = RecordOf(records, face);
    EXPECT_EQ(record.Type, 28);
    TdwgBitStream bits = EntityDataOf(records, record);
    EXPECT_EQ(bits.ReadBit(), edges ? 0 : 1);
    EXPECT_EQ(bits.ReadBit(), edges ? 0 : 1);  // the first corner's Z is 0 only for the first face
    TFPoint corner{bits.ReadRD(), bits.ReadRD(), edges ? bits.ReadRD() : 0.0};
    ExpectEntityPoint(corner, face->GetPoint());
    for (const TFPoint& expected : {face->GetPoint1(), face->GetPoint2(), face->GetPoint3()}) {
      TFPoint next;
      next.X = bits.ReadDD(corner.X);
      next.Y = bits.ReadDD(corner.Y);
      next.Z = bits.ReadDD(corner.Z);
      ExpectEntityPoint(next, expected);
      corner = next;
    }
    if (edges) {
      EXPECT_EQ(bits.ReadBS(), 5);
    }
    EXPECT_EQ(bits.BitsLeft(), 0u);
  }
}

TEST(EntityRecords, SplinesByControlPointsAndByFitPoints)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  // Degree 5, 6 controls and 12 knots: a valid control frame (more knots than controls + 4 all the same).
  auto* byControls = new TkvDXFSpline();
  byControls->SetDegree(5);
  for (int i = 0; i < 6; ++i) byControls->Controls().Add(TFPoint{double(i), double(i % 2), 0});
  for (double knot : {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}) byControls->AddKnot(knot);
  byControls->SetFlags(2 | 8);
  qtest::AddEntityToModel(*picture, byControls);
  auto* byFit = new TkvDXFSpline();
  byFit->SetDegree(3);
  for (int i = 0; i < 4; ++i) byFit->Fit().Add(TFPoint{double(i), double(i * i), 0});
  byFit->SetBeginningTangent({1, 0, 0});
  byFit->SetEndingTangent({0, 1, 0});
  qtest::AddEntityToModel(*picture, byFit);
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();

  TdwgBitStream a = EntityDataOf(records, RecordOf(records, byControls));
  EXPECT_EQ(a.ReadBS(), 1);
  EXPECT_EQ(a.ReadBS(), 5);
  EXPECT_EQ(a.ReadBit(), 0);  // rational
  EXPECT_EQ(a.ReadBit(), 0);  // closed
  EXPECT_EQ(a.ReadBit(), 1);  // periodic
  a.ReadBD();
  a.ReadBD();
  EXPECT_EQ(a.ReadBL(), 12);
  EXPECT_EQ(a.ReadBL(), 6);
  EXPECT_EQ(a.ReadBit(), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a.ReadBD(), i < 6 ? 0 : 1);
  for (int i = 0; i < 6; ++i) ExpectEntityPoint(a.Read3BD(), TFPoint{double(i), double(i % 2), 0});
  EXPECT_EQ(a.BitsLeft(), 0u);

  TdwgBitStream b = EntityDataOf(records, RecordOf(records, byFit));
  EXPECT_EQ(b.ReadBS(), 2);
  EXPECT_EQ(b.ReadBS(), 3);
  b.ReadBD();
  ExpectEntityPoint(b.Read3BD(), {1, 0, 0});
  ExpectEntityPoint(b.Read3BD(), {0, 1, 0});
  EXPECT_EQ(b.ReadBL(), 4);
  for (int i = 0; i < 4; ++i) ExpectEntityPoint(b.Read3BD(), TFPoint{double(i), double(i * i), 0});
  EXPECT_EQ(b.BitsLeft(), 0u);
}

TEST(EntityRecords, SplinesKeepTheirDefinitionThroughOurDWG)
{
  // Written and read back: a spline made from fit points keeps them with its tangents, fit tolerance and flags, and
  // gets the same control points again, whether its flags say how it was made (AutoCAD's R2013 flags) or its control
  // points show it; one whose control points are not the ones its fit points give with chord knots (uniform knots of
  // an R2013 file) keeps its control points, and the save says its fit points were left out. A control-point spline
  // keeps closed, periodic and rational, and so does a closed periodic spline that has fit points too (the fit form
  // holds no flags: it came back open): written by its control points, its fit data counted as left out. The flags a
  // reader gives back are those of the form written and the points' shape: the three whose flags said otherwise
  // (made from fit points without saying so, and the reverse) are counted as left out.
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  const std::vector<TFPoint> fit = {{0, 0, 0}, {4, 3, 0}, {5, 7, 0}, {9, 7, 0}};
  const auto fitSpline = [&](int32_t AFlags, int AParameterization) {
    auto* spline = new TkvDXFSpline();
    for (const TFPoint& point : fit) spline->Fit().Add(point);
    spline->SetBeginningTangent({1, 0, 0});
    spline->SetEndingTangent({0, -1, 0});
    spline->SetFitTolerance(0.5);
    std::vector<double> knots;
    std::vector<TFPoint> controls;
    EXPECT_TRUE(spline->CubicThroughFitPoints(AParameterization, knots, controls));
    for (double knot : knots) spline->AddKnot(knot);
    for (const TFPoint& point : controls) spline->Controls().Add(point);
    spline->SetFlags(AFlags);
    return qtest::AddEntityToModel(*picture, spline);
  };
  const int32_t fitFlags = SplineFlagPlanar | SplineFlagByFitPoints | SplineFlagChordKnots;
  TkvDXFSpline* authored = fitSpline(fitFlags, skpChord);
  TkvDXFSpline* older = fitSpline(SplineFlagPlanar, skpChord);
  TkvDXFSpline* uniform = fitSpline(SplineFlagPlanar | SplineFlagByFitPoints, skpUniform);
  const int32_t closedPeriodic = SplineFlagClosed | SplineFlagPeriodic | SplineFlagPlanar;
  TkvDXFSpline* closedAuthored = fitSpline(closedPeriodic | fitFlags, skpChord);  // 1067
  TkvDXFSpline* closedOlder = fitSpline(closedPeriodic, skpChord);                // 11
  auto* periodic = new TkvDXFSpline();
  for (int i = 0; i < 4; ++i) {
    periodic->Controls().Add(TFPoint{double(i), double(i % 2), 0});
    periodic->AddWeight(1 + i);
  }
  for (double knot : {0, 0, 0, 0, 1, 1, 1, 1}) periodic->AddKnot(knot);
  periodic->SetFlags(SplineFlagClosed | SplineFlagPeriodic | SplineFlagRational | SplineFlagPlanar);
  qtest::AddEntityToModel(*picture, periodic);

  picture->GetExtents();
  TEntityRecordsWriter writer(picture.get());
  const std::vector<uint8_t> file = qtest::SaveDWG(writer);
  EXPECT_EQ(writer.Warnings(),
            (std::vector<UnicodeString>{u"the fit data (fit points and end tangents) of 3 spline(s) was left out: an "
                                        u"R2000 DWG holds a spline by its fit data or by its control points, not "
                                        u"both (the splines keep their control points and knots)",
                                        u"the flags of 3 splines were left out: the version written holds none, and a "
                                        u"reader takes them from the spline's form and points"}));
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file);
  dwg->loadFromStream(stream);
  const TkvDXFBlock* model = dwg->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_NE(model, nullptr);
  const auto readBack = [&](const TkvDXFSpline* AWritten) -> const TkvDXFSpline* {
    for (int i = 0; i < model->GetCount(); ++i)
      if (model->GetEntity(i)->GetHandle() == AWritten->GetHandle()) return EntityAs<TkvDXFSpline>(model->GetEntity(i));
    return nullptr;
  };
  const auto expectSameFrame = [](const TkvDXFSpline& A, const TkvDXFSpline& B) {
    ASSERT_EQ(A.ControlCount(), B.ControlCount());
    ASSERT_EQ(A.KnotCount(), B.KnotCount());
    for (int i = 0; i < A.ControlCount(); ++i)
      EXPECT_LT(std::sqrt(PointDistanceSquared(A.GetControlPoint(i), B.GetControlPoint(i))), 1e-9) << i;
    for (int i = 0; i < A.KnotCount(); ++i) EXPECT_NEAR(A.GetKnot(i), B.GetKnot(i), 1e-9) << i;
  };
  for (const TkvDXFSpline* written : {authored, older}) {
    const TkvDXFSpline* back = readBack(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFlags(), fitFlags);
    ASSERT_EQ(back->FitCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back->GetFitPoint(i), fit[size_t(i)]);
    EXPECT_EQ(back->GetBeginningTangent(), (TFPoint{1, 0, 0}));
    EXPECT_EQ(back->GetEndingTangent(), (TFPoint{0, -1, 0}));
    EXPECT_EQ(back->GetFitTolerance(), 0.5);
    expectSameFrame(*back, *written);
  }
  const TkvDXFSpline* back = readBack(uniform);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->FitCount(), 0);
  EXPECT_EQ(back->GetFlags(), SplineFlagPlanar);
  expectSameFrame(*back, *uniform);
  for (const TkvDXFSpline* written : {closedAuthored, closedOlder}) {
    back = readBack(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFlags(), closedPeriodic);
    EXPECT_EQ(back->FitCount(), 0);
    expectSameFrame(*back, *written);
  }
  back = readBack(periodic);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetFlags(), periodic->GetFlags());
  expectSameFrame(*back, *periodic);
  ASSERT_EQ(back->WeightCount(), 4);
  EXPECT_EQ(back->GetWeight(3), 4);
}

TEST(EntityRecords, AnEllipseWithANonUnitNormalHasItsAxisFromTheCentreAndParameters)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  const TFPoint normal{0, 3, 4};  // length 5
  auto* ellipse = new TkvDXFEllipse();
  ellipse->SetExtrusion(normal);
  ellipse->SetPoint({10, 20, 0});
  ellipse->SetRadPt({6, 0, 0});
  ellipse->SetRatio(0.5);
  ellipse->SetStartAngle(0);
  ellipse->SetEndAngle(90);
  qtest::AddEntityToModel(*picture, ellipse);
  auto* full = new TkvDXFEllipse();
  full->SetPoint({0, 0, 0});
  full->SetRadPt({2, 0, 0});
  full->SetRatio(1);
  full->SetStartAngle(45);
  full->SetEndAngle(45);
  qtest::AddEntityToModel(*picture, full);
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();

  TdwgBitStream a = EntityDataOf(records, RecordOf(records, ellipse));
  a.Read3BD();
  const TFPoint written = a.Read3BD();
  EXPECT_NEAR(std::hypot(written.X, written.Y, written.Z), 6, 1e-9);   // a vector from the centre
  EXPECT_NEAR(written.X * 0 + written.Y * 3 + written.Z * 4, 0, 1e-9);  // in the ellipse's plane
  ExpectEntityPoint(a.Read3BD(), normal);
  EXPECT_EQ(a.ReadBD(), 0.5);
  EXPECT_EQ(a.ReadBD(), 0);
  EXPECT_NEAR(a.ReadBD(), std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(a.BitsLeft(), 0u);

  TdwgBitStream b = EntityDataOf(records, RecordOf(records, full));
  b.Read3BD();
  b.Read3BD();
  b.Read3BD();
  b.ReadBD();
  EXPECT_EQ(b.ReadBD(), 0);
  EXPECT_NEAR(b.ReadBD(), 2 * std::numbers::pi, 1e-12);

  // Our reader takes the same ellipse back.
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file);
  dwg->loadFromStream(stream);
  const TkvDXFBlock* model = dwg->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetCount(), 2);
  const auto* back = EntityAs<TkvDXFEllipse>(model->GetEntity(0));
  ASSERT_NE(back, nullptr);
  ExpectEntityPoint(back->GetPoint(), ellipse->GetPoint(), 1e-9);
  ExpectEntityPoint(back->GetRadPt(), ellipse->GetRadPt(), 1e-9);
  ExpectEntityPoint(back->GetExtrusion(), ellipse->GetExtrusion(), 1e-9);
  EXPECT_NEAR(back->GetEndAngle(), 90, 1e-9);
}

namespace entityrecords_test {

// An entity of a kind R2000 cannot hold.
class TEntityTestPattern : public TkvDXFLine {
public:
  TkvCADEntities GetEntType() const override { return cePattern; }
};

}  // namespace entityrecords_test

TEST(EntityRecords, WhatCannotBeWrittenBecomesAnInvisiblePointWithItsHandle)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  // A REDLINE block (any letter case) and an insert of it; an entity of a kind without a record.
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(u"RedLine");
  TkvDXFBlock* redline = block.get();
  ASSERT_GE(document->GetSection(csBlocks)->AddEntity(block.release()), 0);
  document->Loads(redline);
  auto* insert = new TkvDXFInsert();
  insert->SetBlock(redline);
  insert->SetPoint({3, 4, 0});
  qtest::AddEntityToModel(*picture, insert);
  auto* pattern = new TEntityTestPattern();
  pattern->SetPoint({7, 8, 0});
  pattern->SetPoint1({9, 9, 0});
  pattern->SetColorCAD(TkvColorCAD{acIndexColor, 3, {}});
  qtest::AddEntityToModel(*picture, pattern);
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  for (const auto& [entity, at] : {std::pair<TkvDXFEntity*, TFPoint>{insert, {0, 0, 0}}, {pattern, {7, 8, 0}}}) {
    const qtest::TDWGRecordView& record = RecordOf(records, entity);
    EXPECT_EQ(record.Type, 27);
    int invisible = 0;
    TdwgBitStream bits = EntityDataOf(records, record, &invisible);
    EXPECT_EQ(invisible, 1);
    ExpectEntityPoint(bits.Read3BD(), at);
  }
  // The placeholder keeps the colour of what it stands for.
  TdwgBitStream bits = records.Data(RecordOf(records, pattern));
  bits.ReadBit();
  EXPECT_EQ(bits.ReadBS(), 3);
  EXPECT_EQ(pattern->GetColorCAD().Color, 3);
}

TEST(EntityRecords, ABlockAmongEntitiesIsLeftOutWithAWarning)
{
  // A block object among the entities of model space and of a block (a document built so) is no entity: it was
  // taken for the ENDBLK of the block around it ("Cannot find block 0" for model space; a second ENDBLK in the middle
  // of a block). It is left out with a warning, the entities around it are written and chained past it.
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFLine* before = qtest::AddDWGLine(*picture, {0, 0, 0}, {1, 0, 0});
  TObjectPtr<TkvDXFBlock> stray(new TkvDXFBlock());
  stray->SetName(u"STRAY");
  ASSERT_GE(document->GetLayout(0)->GetPaperSpaceBlockIfAny()->AddEntity(stray.get()), 0);
  (void)stray.release();  // the paper space block owns it now
  TkvDXFLine* after = qtest::AddDWGLine(*picture, {0, 1, 0}, {1, 1, 0});
  TObjectPtr<TkvDXFBlock> holder(new TkvDXFBlock());
  holder->SetName(u"HOLDER");
  TkvDXFBlock* held = holder.get();
  ASSERT_GE(document->GetSection(csBlocks)->AddEntity(holder.release()), 0);
  TObjectPtr<TkvDXFBlock> inner(new TkvDXFBlock());
  inner->SetName(u"INNER");
  ASSERT_GE(held->AddEntity(inner.release()), 0);
  document->Loads(held);
  picture->GetExtents();
  TEntityRecordsWriter writer(picture.get());
  std::vector<uint8_t> file;
  ASSERT_NO_THROW(file = qtest::SaveDWG(writer));
  EXPECT_EQ(writer.Warnings(),
            (std::vector<UnicodeString>{
                u"the block 'INNER' stood among the entities of a block or a layout: it was left out",
                u"the block 'STRAY' stood among the entities of a block or a layout: it was left out"}));
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  EXPECT_EQ(records.OfType(5).size(), 3u);  // the ENDBLK of each block: model and paper space, HOLDER
  EXPECT_EQ(RecordOf(records, before).Type, 19);
  EXPECT_EQ(RecordOf(records, after).Type, 19);
}

TEST(EntityRecords, AGroupExportWritesTheSimpleEntitiesAndNoRecordOfItsOwn)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  auto* flat = new TkvFlatPoly();
  flat->AddSegment({{0, 0, 0}, {5, 0, 0}}, false);
  flat->AddSegment({{0, 1, 0}, {5, 1, 0}, {5, 6, 0}}, false);
  qtest::AddEntityToModel(*picture, flat);
  // A run with heights: a 3D polyline whose vertices live only as long as the group.
  auto* flat3D = new TkvFlatPoly3D();
  flat3D->AddSegment({{0, 0, 1}, {5, 0, 2}, {5, 6, 3}}, false);
  qtest::AddEntityToModel(*picture, flat3D);
  const uint64_t nextHandle = picture->GetConverter()->GetMaxHandle();
  std::vector<uint8_t> file;
  {
    picture->GetExtents();
    TEntityRecordsWriter writer(picture.get());
    file = qtest::SaveDWG(writer);
  }
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  EXPECT_EQ(records.OfType(19).size(), 1u);
  EXPECT_EQ(records.OfType(77).size(), 1u);
  EXPECT_EQ(records.OfType(16).size(), 1u);
  EXPECT_EQ(records.OfType(11).size(), 3u);
  EXPECT_TRUE(records.OfType(27).empty());
  // The flat entity took no handle, and the document's counter is what it was.
  EXPECT_EQ(flat->GetHandle(), 0u);
  EXPECT_EQ(picture->GetConverter()->GetMaxHandle(), nextHandle);

  // Read back: one line and one light polyline in model space.
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file);
  dwg->loadFromStream(stream);
  const TkvDXFBlock* model = dwg->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetCount(), 3);
  EXPECT_EQ(model->GetEntity(0)->GetEntType(), ceLine);
  EXPECT_EQ(model->GetEntity(1)->GetEntType(), ceLWPolyline);
  EXPECT_EQ(model->GetEntity(2)->GetEntType(), cePolyline);
}

TEST(EntityRecords, AProxyGoesOutAsTheDrawingItCarriesInTheChainOfItsLayout)
{
  using namespace entityrecords_test;
  auto picture = qtest::NewDWGPicture();
  TkvDXFLine* before = qtest::AddDWGLine(*picture, {0, 0, 0}, {1, 0, 0});
  // A proxy carrying a face and a line (a mesh's faces and edges come in as such), and one carrying nothing.
  auto* proxy = new TkvDXFProxy();
  auto* face = new TkvDXF3dFace();
  face->SetPoint({0, 0, 1});
  face->SetPoint1({2, 0, 1});
  face->SetPoint2({2, 2, 1});
  face->SetPoint3({0, 2, 1});
  ASSERT_GE(proxy->AddEntity(face), 0);
  auto* edge = new TkvDXFLine();
  edge->SetPoint({0, 0, 1});
  edge->SetPoint1({2, 2, 1});
  ASSERT_GE(proxy->AddEntity(edge), 0);
  qtest::AddEntityToModel(*picture, proxy);
  auto* empty = qtest::AddEntityToModel(*picture, new TkvDXFProxy());
  TkvDXFLine* after = qtest::AddDWGLine(*picture, {5, 5, 0}, {6, 5, 0});
  // Another placeholder last in model space: the chain and the space's last entity end at the line before it.
  auto* last = qtest::AddEntityToModel(*picture, new TkvDXFProxy());
  const std::vector<uint8_t> file = SaveEntityDrawing(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();

  // The proxy's drawing as its records, in the chain of the layout (previous and next entity are the references 1
  // and 2 of a model-space entity). Nothing stands for the empty proxy (a placeholder a reader keeps for an entity
  // whose file stores no graphics for it), as in DXF: the chain passes over it.
  EXPECT_EQ(records.Find(proxy->GetHandle()), nullptr);
  std::vector<int> types;
  uint64_t previous = 0;
  for (const qtest::TDWGRecordView* record = &RecordOf(records, before); record;) {
    types.push_back(record->Type);
    ASSERT_GE(record->Handles.size(), 3u);
    EXPECT_EQ(record->Handles[1].Handle, previous);
    previous = record->Handle;
    record = record->Handles[2].Handle != 0 ? records.Find(record->Handles[2].Handle) : nullptr;
    if (types.size() > 5) break;
  }
  EXPECT_EQ(types, (std::vector<int>{19, 28, 19, 19}));
  EXPECT_EQ(previous, after->GetHandle());
  // The handles the proxy's children took for the save are taken back; the placeholders have no record.
  EXPECT_EQ(face->GetHandle(), 0u);
  EXPECT_EQ(edge->GetHandle(), 0u);
  EXPECT_EQ(records.Find(empty->GetHandle()), nullptr);
  EXPECT_EQ(records.Find(last->GetHandle()), nullptr);

  // Our reader reads them all (in the order of their handles); the DXF writer writes the same drawing for the proxy,
  // and nothing for the empty one either.
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file);
  dwg->loadFromStream(stream);
  EXPECT_TRUE(dwg->LoadWarnings().empty()) << UnicodeToUtf8(dwg->LoadWarnings().front());
  const TkvDXFBlock* model = dwg->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetEntity(model->GetCount() - 1)->GetHandle(), after->GetHandle());
  std::multiset<int> kinds;
  for (int i = 0; i < model->GetCount(); ++i) kinds.insert(model->GetEntity(i)->GetEntType());
  EXPECT_EQ(kinds, (std::multiset<int>{ceLine, ce3dFace, ceLine, ceLine}));
  const std::filesystem::path target = qtest::ArtifactsDir() / "dwg_write_proxy.dxf";
  {
    TkvCADtoDXF writer(picture.get());
    writer.SaveToFile(target);
  }
  // The records of the ENTITIES section, but for those of paper space (67).
  std::vector<std::string> entities;
  bool inEntities = false;
  for (const qtest::TDXFGroupPair& pair : qtest::ReadDXFGroupPairs(target)) {
    if (pair.Code == 2 && pair.Value == "ENTITIES") inEntities = true;
    if (pair.Code == 0 && pair.Value == "ENDSEC") inEntities = false;
    if (inEntities && pair.Code == 0) entities.push_back(pair.Value);
    if (inEntities && pair.Code == 67 && pair.Value == "1") entities.pop_back();
  }
  EXPECT_EQ(entities, (std::vector<std::string>{"LINE", "3DFACE", "LINE", "LINE"}));
}
