// The leader entity: the direction of its arrow, when the arrow shows, the knots of a spline path and where the path
// starts, the arrow size and scale, its "DSTYLE" data and the hook line.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvLeaders.h"
#include "foundation/kvFunctionGeometry.h"

using entitiestest::AddToModel;
using entitiestest::ExtItems;
using entitiestest::NewDrawing;

namespace {

// A leader through APoints, spline path or not, added to model space and loaded.
TkvDXFLeader* AddLeader(TkvDXFConverter* ADoc, const std::vector<TFPoint>& APoints, bool ASpline = false)
{
  TObjectPtr<TkvDXFLeader> leader(new TkvDXFLeader());
  for (const TFPoint& p : APoints) leader->Controls().Add(p);
  leader->SetIsSpline(ASpline);
  return AddToModel(ADoc, std::move(leader));
}

}  // namespace

// The arrow points from the first control point that stands apart from the tip towards the tip.
TEST(Leader, ArrowDirection)
{
  auto doc = NewDrawing();
  struct Case {
    std::vector<TFPoint> Points;
    double Angle;
  };
  const std::vector<Case> cases = {
      {{{0, 0, 0}, {10, 0, 0}}, 180},
      {{{0, 0, 0}, {0, -5, 0}}, 90},
      {{{0, 0, 0}, {0, 5, 0}}, -90},
      {{{0, 0, 0}, {-3, 0, 0}}, 0},
      {{{0, 0, 0}, {0, 0, 0}, {5, 5, 0}}, -135},  // the coincident point is skipped
      {{{1, 1, 0}, {1, 1, 0}}, 0},                // no distinct point
  };
  for (const Case& c : cases) {
    const TkvDXFLeader* leader = AddLeader(doc.get(), c.Points);
    EXPECT_NEAR(leader->GetArrowAngle(), c.Angle, 1e-9) << c.Points.back().X << " " << c.Points.back().Y;
    EXPECT_EQ(leader->GetArrowPoint().X, c.Points.front().X);
    EXPECT_EQ(leader->GetTextPoint().Y, c.Points.back().Y);
  }
}

// The arrow shows when half the first segment holds it (size 0.18 times scale 1: from 0.36 on); it is the style's
// leader arrow block, turned, scaled and placed at the tip, and its box joins the leader's.
TEST(Leader, ArrowShowsOnlyWhereItFits)
{
  auto doc = NewDrawing();
  const TkvDXFLeader* shorter = AddLeader(doc.get(), {{0, 0, 0}, {0.3, 0, 0}, {1, 1, 0}});
  EXPECT_FALSE(shorter->GetInsert()->GetVisibility());
  const TkvDXFLeader* exact = AddLeader(doc.get(), {{0, 0, 0}, {0.36, 0, 0}});
  EXPECT_TRUE(exact->GetInsert()->GetVisibility());

  const TkvDXFLeader* leader = AddLeader(doc.get(), {{2, 3, 0}, {2, 8, 0}});
  const TkvDXFInsert* arrow = leader->GetInsert();
  ASSERT_TRUE(arrow->GetVisibility());
  EXPECT_EQ(arrow->GetBlock(), doc->BlockByName(u"_CLOSEDFILLED"));
  EXPECT_NEAR(arrow->GetAngle(), -90, 1e-9);
  EXPECT_NEAR(arrow->GetScale().X, 0.18, 1e-12);
  EXPECT_EQ(arrow->GetPoint().X, 2);
  EXPECT_EQ(arrow->GetPoint().Y, 3);
  // The head reaches 2 units back along the leader (the stub of kind 0): 0.36 above the tip.
  EXPECT_NEAR(leader->GetBox().Bottom, 3, 1e-9);
  EXPECT_NEAR(arrow->GetBox().Top, 3.36, 1e-9);

  TkvDXFLeader* plain = AddLeader(doc.get(), {{0, 0, 0}, {4, 0, 0}});
  plain->SetArrowhead(false);
  doc->Loads(plain);
  EXPECT_FALSE(plain->GetInsert()->GetVisibility());

  const TkvDXFLeader* single = AddLeader(doc.get(), {{1, 1, 0}});
  EXPECT_TRUE(IsInvalidBox(single->GetBox()));
  EXPECT_FALSE(single->GetInsert()->GetVisibility());
}

// Knots of a spline path: 0, 0, the running lengths, the total three more times. The path starts at the arrow tip,
// passes through every vertex and ends at the last one, for 2, 3 and 5 points.
TEST(Leader, SplineKnotsAndThePathThroughTheVertices)
{
  auto doc = NewDrawing();
  const TkvDXFLeader* three = AddLeader(doc.get(), {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, true);
  std::vector<double> knots;
  for (int i = 0; i < three->KnotCount(); ++i) knots.push_back(three->GetKnot(i));
  EXPECT_EQ(knots, (std::vector<double>{0, 0, 3, 7, 7, 7, 7}));

  const std::vector<std::vector<TFPoint>> paths = {
      {{0, 0, 0}, {4, 3, 0}},
      {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}},
      {{1, 1, 0}, {2, 3, 0}, {4, 3, 0}, {5, 1, 0}, {8, 2, 0}},
  };
  for (const auto& points : paths) {
    const TkvDXFLeader* leader = AddLeader(doc.get(), points, true);
    ASSERT_GE(leader->PointCount(), 2);
    EXPECT_EQ(leader->KnotCount(), static_cast<int>(points.size()) + 4);
    const TFPoint first = leader->GetPolyPoint(0), last = leader->GetPolyPoint(leader->PointCount() - 1);
    EXPECT_NEAR(first.X, points.front().X, 1e-9) << points.size();
    EXPECT_NEAR(first.Y, points.front().Y, 1e-9) << points.size();
    EXPECT_NEAR(last.X, points.back().X, 1e-9) << points.size();
    EXPECT_NEAR(last.Y, points.back().Y, 1e-9) << points.size();
    for (const TFPoint& vertex : points) {
      bool on = false;
      for (int i = 0; i < leader->PointCount() && !on; ++i)
        on = std::sqrt(PointDistanceSquared(leader->GetPolyPoint(i), vertex)) < 1e-9;
      EXPECT_TRUE(on) << vertex.X << " " << vertex.Y;
    }
  }
  // Loading again gives the same knots, not more.
  TkvDXFLeader* again = AddLeader(doc.get(), {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, true);
  doc->Loads(again);
  EXPECT_EQ(again->KnotCount(), 7);
}

TEST(Leader, ArrowSizeAndScale)
{
  auto doc = NewDrawing();
  TkvDXFLeader* leader = AddLeader(doc.get(), {{0, 0, 0}, {5, 0, 0}});
  leader->SetArrowScale(2);
  leader->SetArrowSize(-1);
  EXPECT_EQ(leader->GetArrowSize(), 0.18);
  EXPECT_EQ(leader->GetArrowScale(), 2);
  leader->SetArrowSize(0.25);
  EXPECT_EQ(leader->GetArrowSize(), 0.25);
  EXPECT_EQ(leader->GetArrowScale(), 1);
  // A new leader arrow block is taken at the next load.
  leader->SetArrowType(3);
  EXPECT_EQ(leader->GetArrowType(), 3);
  doc->Loads(leader);
  EXPECT_EQ(leader->GetInsert()->GetBlock(), doc->BlockByName(u"_DOT"));
}

// "DSTYLE" data: none while the leader holds its style's values; then the arrow size and scale and the arrow block's
// record that differ from the style's.
TEST(Leader, DStyleDataOfTheArrow)
{
  using namespace entitiestest;
  auto doc = NewDrawing();
  TkvDXFLeader* leader = AddLeader(doc.get(), {{0, 0, 0}, {5, 0, 0}});
  TkvCADExtendedData none;
  EXPECT_FALSE(leader->GetExtData(none));
  EXPECT_EQ(none.DataCount(), 0);

  leader->SetArrowSize(0.5);
  leader->SetArrowScale(2);
  leader->SetArrowType(3);
  doc->Loads(leader);
  const TkvDXFBlock* block = leader->GetInsert()->GetBlock();
  ASSERT_NE(block, nullptr);
  TkvCADExtendedData data;
  EXPECT_TRUE(leader->GetExtData(data));
  EXPECT_EQ(ExtItems(data), Join({DStyleOpening(), Pair(40, Real(2)), Pair(41, Real(0.5)),
                                  Pair(341, Handle(block->GetBlockRecord()->GetHandle())), {DStyleClosing()}}));
}

// The hook line: a leader without control points takes none; with one the last points move towards the annotation.
TEST(Leader, HookLine)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvDXFLeader> empty(new TkvDXFLeader());
  empty->AddHookLine(false, 1, 2, 0.5, 1, {1, 0, 0});
  EXPECT_EQ(empty->ControlCount(), 0);

  // Flag clear: the last point repeated, the one before it moved s = 0.18 along the direction; annotation 1 on a
  // horizontal last segment: the last point moves back by width + gap.
  TkvDXFLeader* leader = AddLeader(doc.get(), {{0, 0, 0}, {5, 0, 0}});
  leader->AddHookLine(false, 1, 2, 0.5, 1, {1, 0, 0});
  ASSERT_EQ(leader->ControlCount(), 3);
  EXPECT_NEAR(leader->GetControlPoint(1).X, 5.18, 1e-12);
  EXPECT_NEAR(leader->GetControlPoint(2).X, 2.5, 1e-12);

  // Flag set with annotation 0: nothing. Annotation 1 after a sloped segment: the last point repeated, then moved
  // against the reversed direction.
  TkvDXFLeader* sloped = AddLeader(doc.get(), {{0, 0, 0}, {5, 5, 0}});
  sloped->AddHookLine(true, 1, 2, 0.5, 0, {1, 0, 0});
  EXPECT_EQ(sloped->ControlCount(), 2);
  sloped->AddHookLine(true, 0, 2, 0.5, 1, {1, 0, 0});
  ASSERT_EQ(sloped->ControlCount(), 3);
  EXPECT_EQ(sloped->GetControlPoint(1).X, 5);
  EXPECT_NEAR(sloped->GetControlPoint(2).X, 7.5, 1e-12);

  // What the writers write: the points as they were before the first hook (a reader of their file hooks once), for a
  // copy too; a leader without a hook writes its own points.
  const std::vector<TFPoint> read{{0, 0, 0}, {5, 5, 0}};
  EXPECT_EQ(sloped->FileControlPoints(), read);
  sloped->AddHookLine(true, 0, 2, 0.5, 1, {1, 0, 0});
  EXPECT_EQ(sloped->FileControlPoints(), read);
  TObjectPtr<TkvDXFLeader> copy(new TkvDXFLeader());
  copy->AssignEntity(sloped);
  EXPECT_EQ(copy->FileControlPoints(), read);
  TkvDXFLeader* plain = AddLeader(doc.get(), {{1, 2, 0}, {3, 4, 0}});
  EXPECT_EQ(plain->FileControlPoints(), (std::vector<TFPoint>{{1, 2, 0}, {3, 4, 0}}));
}

// Colour and visibility reach the arrow; a copy takes the style and its own override set.
TEST(Leader, ColourVisibilityAndCopies)
{
  auto doc = NewDrawing();
  TkvDXFLeader* leader = AddLeader(doc.get(), {{0, 0, 0}, {5, 0, 0}});
  leader->SetColorCAD({acIndexColor, 3, {}});
  EXPECT_EQ(leader->GetInsert()->GetColorCAD().Color, 3u);
  leader->SetVisibility(false);
  EXPECT_FALSE(leader->GetInsert()->GetVisibility());
  leader->SetVisibility(true);
  leader->SetArrowSize(0.5);
  TkvDXFLeader* copy = AddLeader(doc.get(), {{1, 1, 0}, {2, 2, 0}});
  copy->AssignEntity(leader);
  EXPECT_EQ(copy->GetArrowSize(), 0.5);
  EXPECT_NE(copy->GetDimensionPropertiesIfAny(), leader->GetDimensionPropertiesIfAny());
  EXPECT_EQ(copy->GetDimStyle(), leader->GetDimStyle());
  EXPECT_EQ(copy->ControlCount(), 2);
}

// The arrow insert draws its block whatever the procedure answers for inserts, and only while it is visible; the
// document's inside-insert switch comes back afterwards.
TEST(Leader, IterationDrawsTheArrowBlock)
{
  auto doc = NewDrawing();
  TkvDXFLeader* leader = AddLeader(doc.get(), {{0, 0, 0}, {5, 0, 0}});
  std::vector<TkvCADEntities> seen;
  const TkvCADEntityProc proc{[](void* Self, TkvDXFEntity* AEntity) {
                                static_cast<std::vector<TkvCADEntities>*>(Self)->push_back(AEntity->GetEntType());
                                return 0;
                              },
                              &seen};
  leader->DoIterate(doc.get(), proc, {});
  EXPECT_EQ(seen, (std::vector<TkvCADEntities>{ceLeader, ceSolid, ceLine}));
  EXPECT_FALSE(doc->GetAutoInsert());
  seen.clear();
  leader->GetInsert()->SetVisibility(false);
  leader->DoIterate(doc.get(), proc, {});
  EXPECT_EQ(seen, (std::vector<TkvCADEntities>{ceLeader}));
}
