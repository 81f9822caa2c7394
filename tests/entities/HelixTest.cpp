// Helices: 16 fit points a turn with the radius running linearly to the end radius, the turning sense, a start on the
// axis, turns from files that give no points or too many, and the XML form through the document.
#include <cmath>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvHelix.h"
#include "support/ModelTestHelpers.h"

namespace {

TObjectPtr<TkvCADHelix> HxNew(double ATurns, bool AClockwise, const TFPoint& AStart = {3, 0, 1})
{
  TObjectPtr<TkvCADHelix> helix(new TkvCADHelix());
  helix->SetPoint({0, 0, 0});
  helix->SetStart(AStart);
  helix->SetRadius(5);
  helix->SetTurns(ATurns);
  helix->SetTurnHeight(2);
  helix->SetClockwise(AClockwise);
  return helix;
}

double HxAngle(const TFPoint& P) { return std::atan2(P.Y, P.X); }

}  // namespace

// Two turns: 33 fit points from the start point, the radius from 3 to 5 and Z from 1 up by 2 a turn; the angle grows
// by a sixteenth of a turn a point, or falls when clockwise. The spline then runs through them.
TEST(Helix, FitPointsOfTwoTurns)
{
  auto doc = entitiestest::NewDrawing();
  for (const bool clockwise : {false, true}) {
    TkvCADHelix* helix = entitiestest::AddToModel(doc.get(), HxNew(2, clockwise));
    ASSERT_EQ(helix->FitCount(), 33);
    EXPECT_EQ(helix->ControlCount(), 0);
    EXPECT_EQ(helix->GetEntType(), ceHelix);
    const double step = (clockwise ? -1 : 1) * 2 * qtest::kPi / 16;
    for (int k = 0; k < 33; ++k) {
      const TFPoint p = helix->GetFitPoint(k);
      EXPECT_NEAR(std::hypot(p.X, p.Y), 3 + k * 2.0 / 32, 1e-12) << k;
      EXPECT_NEAR(p.Z, 1 + k * 4.0 / 32, 1e-12) << k;
      if (k > 0) {
        double turn = HxAngle(p) - HxAngle(helix->GetFitPoint(k - 1));
        if (turn > qtest::kPi) turn -= 2 * qtest::kPi;
        if (turn < -qtest::kPi) turn += 2 * qtest::kPi;
        EXPECT_NEAR(turn, step, 1e-12) << k;
      }
    }
    EXPECT_NEAR(helix->GetFitPoint(32).X, 5, 1e-12);
    EXPECT_GT(helix->PointCount(), 33);
    EXPECT_NEAR(helix->GetBox().Right, 5, 0.05);
  }
  // A start on the axis: the radius grows from 0.
  TkvCADHelix* fromAxis = entitiestest::AddToModel(doc.get(), HxNew(1, false, {0, 0, 0}));
  ASSERT_EQ(fromAxis->FitCount(), 17);
  EXPECT_EQ(std::hypot(fromAxis->GetFitPoint(0).X, fromAxis->GetFitPoint(0).Y), 0);
  EXPECT_NEAR(std::hypot(fromAxis->GetFitPoint(8).X, fromAxis->GetFitPoint(8).Y), 2.5, 1e-12);
}

// Turns from a file: zero, negative and non-finite turns give no fit points (and no curve); a huge number of turns is
// held to the step limit; a fraction of a turn takes whole sixteenths.
TEST(Helix, TurnsFromFilesAreBounded)
{
  auto doc = entitiestest::NewDrawing();
  for (const double turns : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
    TkvCADHelix* helix = entitiestest::AddToModel(doc.get(), HxNew(turns, false));
    EXPECT_EQ(helix->FitCount(), 0) << turns;
    EXPECT_EQ(helix->PointCount(), 0) << turns;
  }
  TObjectPtr<TkvCADHelix> huge = HxNew(1e12, false);
  TFPointList fit;
  huge->GenerateFitPoints(fit);
  EXPECT_EQ(fit.Count(), HelixMaxSteps + 1);
  for (const TFPoint& p : {fit.First(), fit.Last()}) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Z));

  TObjectPtr<TkvCADHelix> badHeight = HxNew(2, false);
  badHeight->SetTurnHeight(INFINITY);
  fit.Clear();
  badHeight->GenerateFitPoints(fit);
  EXPECT_EQ(fit.Count(), 0);

  TkvCADHelix* part = entitiestest::AddToModel(doc.get(), HxNew(0.1, false));
  EXPECT_EQ(part->FitCount(), 3);  // ceil(1.6) = 2 steps
}

// Through the document's XML: the five values come back and give the same fit points.
TEST(Helix, ThroughTheDocumentXML)
{
  auto source = entitiestest::NewDrawing();
  TkvCADHelix* original = entitiestest::AddToModel(source.get(), HxNew(1.5, true));
  const UnicodeString text = entitiestest::DocumentXML(source.get());

  auto target = entitiestest::NewDrawing();
  TkvParser parser;
  TkvNodeSample* drawing = entitiestest::FirstXMLElement(parser, text);
  ASSERT_NE(drawing, nullptr);
  ASSERT_EQ(target->FromXML(drawing->GetChildNode(0), nullptr), 0);
  const TkvDXFGroup* model = target->GetSection(csEntities);
  const TkvCADHelix* read = nullptr;
  for (int i = 0; i < model->GetCount(); ++i)
    if (auto* helix = EntityAs<TkvCADHelix>(model->GetEntity(i))) read = helix;
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetStart().Z, 1);
  EXPECT_EQ(read->GetRadius(), 5);
  EXPECT_EQ(read->GetTurns(), 1.5);
  EXPECT_EQ(read->GetTurnHeight(), 2);
  EXPECT_TRUE(read->GetClockwise());
  ASSERT_EQ(read->FitCount(), original->FitCount());
  for (int k = 0; k < read->FitCount(); ++k) qtest::ExpectNear(read->GetFitPoint(k), original->GetFitPoint(k));

  TObjectPtr<TkvCADHelix> copy(new TkvCADHelix());
  copy->AssignEntity(original);
  EXPECT_EQ(copy->GetTurns(), 1.5);
  EXPECT_TRUE(copy->GetClockwise());
}
