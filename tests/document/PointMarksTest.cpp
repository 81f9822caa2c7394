// Point marks sized by the drawing: a negative point display size is that percentage of the height of the extents
// without the marks, 0 is 5% of it, a positive size is in drawing units. The extents then include the marks, also
// those of points inside blocks inserted (nested, scaled), and working the extents out again does not grow them.
#include <gtest/gtest.h>

#include <limits>

#include "InsertTestClasses.h"
#include "document/DXFConvBasicEntities.h"

using namespace instest;

namespace {

TkvDXFPoint* AddPoint(TkvDXFEntity* AOwner, const TFPoint& APoint)
{
  auto* point = new TkvDXFPoint();
  point->SetPoint(APoint);
  if (AOwner->AddEntity(point) < 0) {
    FreeObject(point);
    return nullptr;
  }
  return point;
}

// A document whose marks are crosses (arms as long as the mark's size) sized by ASize.
TObjectPtr<TkvDXFConverter> CrossDocument(double ASize)
{
  auto doc = Make<TkvDXFConverter>();
  doc->SetPointDisplayMode(2);
  doc->HeadVarStructRef().PointDisplaySize = ASize;
  return doc;
}

}  // namespace

TEST(PointMarks, ASizeOfNoneOrBelowIsAShareOfTheExtentsWithoutTheMarks)
{
  // Model space spans 10 by 2 without the marks.
  const struct {
    double Size, Mark;
  } cases[] = {{-3, 0.06}, {0, 0.1}, {1e-7, 0.1}, {-50, 1}, {2, 2}, {0.5, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    auto doc = CrossDocument(c.Size);
    TkvDXFGroup* model = doc->GetSection(csEntities);
    TkvDXFPoint* low = AddPoint(model, {0, 0, 0});
    AddPoint(model, {10, 2, 0});
    LoadConverterEntities(doc.get());
    // A share waits for the extents; a size in units marks the points at once.
    EXPECT_EQ(low->GetShape() != nullptr, c.Size > 1e-6);
    doc->DoExtents();
    EXPECT_NEAR(doc->GetPointMarkSize(), c.Mark, 1e-12);
    ASSERT_NE(low->GetShape(), nullptr);
    EXPECT_NEAR(low->GetBox().Left, -c.Mark, 1e-12);
    // The extents include the marks, and working them out again keeps the size taken without them.
    for (int pass = 0; pass < 2; ++pass) {
      const TFRect box = doc->GetLayout(0)->GetBox();
      EXPECT_NEAR(box.Left, -c.Mark, 1e-12);
      EXPECT_NEAR(box.Right, 10 + c.Mark, 1e-12);
      EXPECT_NEAR(box.Top, 2 + c.Mark, 1e-12);
      doc->DoExtents();
    }
    // The header keeps its own value (the writers write it).
    EXPECT_EQ(doc->HeadVarStruct().PointDisplaySize, c.Size);
  }

  // A single point has extents of no size: the share of 1.
  auto single = CrossDocument(0);
  TkvDXFPoint* alone = AddPoint(single->GetSection(csEntities), {3, 3, 0});
  LoadConverterEntities(single.get());
  single->DoExtents();
  EXPECT_NEAR(single->GetPointMarkSize(), 0.05, 1e-12);
  ASSERT_NE(alone->GetShape(), nullptr);
  EXPECT_NEAR(alone->GetBox().Right, 3.05, 1e-12);
  // A size that is no number is taken as 0.
  single->HeadVarStructRef().PointDisplaySize = std::numeric_limits<double>::infinity();
  single->DoExtents();
  EXPECT_NEAR(single->GetPointMarkSize(), 0.05, 1e-12);
}

TEST(PointMarks, MarksInsideInsertedBlocksReachTheExtentsAndANewSizeReplacesThem)
{
  auto doc = CrossDocument(-10);
  TkvDXFGroup* model = doc->GetSection(csEntities);
  // INNER's point lies at (10, 0) of OUTER, which model space inserts at scale 2: (20, 0) of the drawing.
  TkvDXFBlock* inner = AddBlock(doc.get(), u"INNER");
  AddPoint(inner, {0, 0, 0});
  TkvDXFBlock* outer = AddBlock(doc.get(), u"OUTER");
  AddInsert(doc.get(), outer, inner, {10, 0, 0});
  AddInsert(doc.get(), nullptr, outer, {0, 0, 0})->SetScale({2, 2, 2});
  TkvDXFPoint* own = AddPoint(model, {0, 4, 0});
  // A block that holds itself (and a point) ends the walk.
  TkvDXFBlock* self = AddBlock(doc.get(), u"SELF");
  AddPoint(self, {0, 0, 0});
  AddInsert(doc.get(), self, self, {1, 1, 0});
  LoadConverterEntities(doc.get());
  EXPECT_EQ(own->GetShape(), nullptr);

  // Without the marks the drawing is 20 by 4: marks of 0.4, those of INNER twice as large in the drawing.
  for (const auto& [size, mark] : {std::pair{-10.0, 0.4}, {-20.0, 0.8}, {-5.0, 0.2}}) {
    SCOPED_TRACE(size);
    doc->HeadVarStructRef().PointDisplaySize = size;
    doc->DoExtents();
    EXPECT_NEAR(doc->GetPointMarkSize(), mark, 1e-12);
    const TFRect box = doc->GetLayout(0)->GetBox();
    EXPECT_NEAR(box.Left, -mark, 1e-12);
    EXPECT_NEAR(box.Right, 20 + 2 * mark, 1e-12);
    EXPECT_NEAR(box.Bottom, -2 * mark, 1e-12);
    EXPECT_NEAR(box.Top, 4 + mark, 1e-12);
  }

  // The load pass forgets the size: the points are bare until the extents are worked out again.
  LoadConverterEntities(doc.get());
  EXPECT_EQ(doc->GetPointMarkSize(), 0);
  EXPECT_EQ(own->GetShape(), nullptr);
  doc->DoExtents();
  EXPECT_NEAR(doc->GetPointMarkSize(), 0.2, 1e-12);
}
