// Multi-polygons: solid by default, the offset applied first, the paths a solid fill leaves out, copies.
#include <gtest/gtest.h>

#include "HatchTestSupport.h"
#include "entities/DXFConvMPolygon.h"
#include "foundation/kvFunctionColors.h"
#include "support/ModelTestHelpers.h"

namespace mpolygon_test {

using hatchtest::AddSquare;
using hatchtest::NewHatchDocument;

// A 10 x 10 square path of the given type at (X, Y).
void MpAddSquarePath(TkvCADMPolygon& APolygon, uint8_t AType, double X, double Y)
{
  AddSquare(APolygon.AddBoundaryList(AType), X, Y, 10);
}

TEST(MPolygon, NewMultiPolygonIsSolidInTheEntitysColour)
{
  TObjectPtr<TkvCADMPolygon> polygon(new TkvCADMPolygon());
  EXPECT_TRUE(polygon->GetSolidFill());
  EXPECT_EQ(polygon->GetFlags() & 1, 1);
  EXPECT_TRUE(IsSameColorCAD(polygon->GetFillColor(), polygon->GetColorCAD()));
  EXPECT_TRUE(polygon->HasOwnMatrix());
  EXPECT_EQ(polygon->GetEntType(), ceMPolygon);
  polygon->SetSolidFill(false);
  EXPECT_FALSE(polygon->GetSolidFill());
  EXPECT_EQ(polygon->GetFlags() & 1, 0);
}

// An offset of (3, 4) and no elevation: the boundary is drawn shifted by (3, 4), and the box follows.
TEST(MPolygon, OffsetShiftsTheBoundary)
{
  auto doc = NewHatchDocument();
  TObjectPtr<TkvCADMPolygon> made(new TkvCADMPolygon());
  MpAddSquarePath(*made, 1, 0, 0);
  made->SetOffset({3, 4, 9});
  EXPECT_EQ(made->GetOffset(), (TFPoint{3, 4, 0}));
  TkvCADMPolygon* polygon = hatchtest::AddToModel(doc.get(), std::move(made));
  qtest::ExpectNear(TransformPoint({0, 0, 0}, polygon->GetMatrix()), {3, 4, 0});
  qtest::ExpectNear(TransformPoint({10, 10, 0}, polygon->GetMatrix()), {13, 14, 0});
  const TFRect box = polygon->GetBox();
  EXPECT_DOUBLE_EQ(box.Left, 3);
  EXPECT_DOUBLE_EQ(box.Bottom, 4);
  EXPECT_DOUBLE_EQ(box.Right, 13);
  EXPECT_DOUBLE_EQ(box.Top, 14);

  // The drawing iteration runs with the offset applied before the document's matrix.
  TkvCADIterate record;
  record.Matrix = TranslationMatrixXYZ(100, 0, 0);
  doc->SetParams(&record);
  TFMatrix seen{};
  const TkvCADEntityProc proc(
      [](void* self, TkvDXFEntity* entity) {
        *static_cast<TFMatrix*>(self) = entity->GetConverter()->GetParams()->Matrix;
        return 1;
      },
      &seen);
  EXPECT_EQ(polygon->DoIterate(doc.get(), proc, {}), 1);
  doc->SetParams(nullptr);
  qtest::ExpectNear(TransformPoint({0, 0, 0}, seen), {103, 4, 0});

  // With an elevation the offset still comes first.
  polygon->SetElevation({0, 0, 2});
  doc->Loads(polygon);
  qtest::ExpectNear(TransformPoint({1, 1, 0}, polygon->GetMatrix()), {4, 5, 2});
}

// A solid fill leaves out the paths of type 32 and more without the outermost bit (4); a pattern fill keeps them.
TEST(MPolygon, SolidFillFiltersPaths)
{
  auto doc = NewHatchDocument();
  TObjectPtr<TkvCADMPolygon> made(new TkvCADMPolygon());
  MpAddSquarePath(*made, 0x01, 0, 0);
  MpAddSquarePath(*made, 0x20, 20, 0);
  MpAddSquarePath(*made, 0x24, 40, 0);
  TkvCADMPolygon* polygon = hatchtest::AddToModel(doc.get(), std::move(made));
  EXPECT_EQ(polygon->Boundaries().size(), 2u);
  EXPECT_DOUBLE_EQ(polygon->PlaneBox().Right, 50);
  polygon->SetSolidFill(false);
  doc->Loads(polygon);
  EXPECT_EQ(polygon->Boundaries().size(), 3u);
}

TEST(MPolygon, CopyTakesOffsetAndFillColour)
{
  TObjectPtr<TkvCADMPolygon> source(new TkvCADMPolygon());
  MpAddSquarePath(*source, 1, 0, 0);
  source->SetOffset({-2, 5, 0});
  source->SetFillColor(ColorCADOf(acRGBColor, 0x00336699));
  source->SetSolidFill(false);
  TObjectPtr<TkvCADMPolygon> copy(new TkvCADMPolygon());
  copy->AssignEntity(source.get());
  EXPECT_EQ(copy->GetOffset(), (TFPoint{-2, 5, 0}));
  EXPECT_EQ(copy->GetFillColor().Color, 0x00336699u);
  EXPECT_FALSE(copy->GetSolidFill());
  EXPECT_EQ(copy->BoundaryDataCount(), 1);
}

}  // namespace mpolygon_test
