// The snap matrix: cells, records from blocks, intersections, and the snap points a draw collects.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "picture/kvSelection.h"

using rtest::RenderAddLine;
using rtest::RenderPictureOfLines;
using rtest::TRenderLogCanvas;

namespace {

struct TSnapItem : TObject {};

// Counts the cells that hold a record, whichever record it is, so a test can compare the result
// with the number of cells it expects to survive.
int SnapFilledCells(const TkvSnapMatrix& AMatrix)
{
  int n = 0;
  for (int c = 0; c < AMatrix.ColsCount(); ++c)
    for (int r = 0; r < AMatrix.RowsCount(); ++r) n += AMatrix.GetCell(c, r) ? 1 : 0;
  return n;
}

// Puts the same pointer into each cell. One record is enough here, because the callers only ask
// whether a cell is empty or filled.
void SnapFillAll(TkvSnapMatrix& AMatrix, TSnapData* AData)
{
  for (int c = 0; c < AMatrix.ColsCount(); ++c)
    for (int r = 0; r < AMatrix.RowsCount(); ++r) AMatrix.SetCell(c, r, AData);
}

}  // namespace

TEST(SnapMatrix, TheLaterRecordOnAPixelNamesTheEarlierEntity)
{
  TkvSnapMatrix matrix;
  matrix.Resize(10, 10);
  TSnapItem a, b;
  TSnapData* first = matrix.CreateNewData();
  first->Entity = &a;
  matrix.SetCell(3, 3, first);
  // The cell was empty when the first record was set, so there is no earlier entity to name.
  EXPECT_EQ(first->EntityIntersected, nullptr);
  TSnapData* second = matrix.CreateNewData();
  second->Entity = &b;
  matrix.SetCell(3, 3, second);
  // Setting a record on an occupied cell copies the replaced record's entity into the new one,
  // here A.
  EXPECT_EQ(second->EntityIntersected, &a);
  // A third point of B on that pixel keeps naming A.
  TSnapData* third = matrix.CreateNewData();
  third->Entity = &b;
  matrix.SetCell(3, 3, third);
  // The record replaced here belongs to B itself, so its own intersection (A) is handed on instead
  // of B.
  EXPECT_EQ(third->EntityIntersected, &a);
  EXPECT_EQ(matrix.GetCell(3, 3), third);
  TPoint cell;
  EXPECT_TRUE(matrix.IndexOf(third, cell));
  EXPECT_EQ(cell, (TPoint{3, 3}));
  // The second record pushed this one out of the grid. The search fails and also overwrites the
  // result with (-1, -1), so a stale position cannot be mistaken for a hit.
  EXPECT_FALSE(matrix.IndexOf(first, cell));
  EXPECT_EQ(cell, (TPoint{-1, -1}));
  // Cells outside the grid take nothing and answer nothing.
  matrix.SetCell(10, 0, first);
  EXPECT_EQ(matrix.GetCell(10, 0), nullptr);
  // Releasing hands the record back and leaves the cell empty.
  EXPECT_EQ(matrix.ReleaseCell(3, 3), third);
  EXPECT_EQ(matrix.GetCell(3, 3), nullptr);
}

TEST(SnapMatrix, ClearRectNormalisesAndStaysInTheGrid)
{
  TkvSnapMatrix inverted, normal;
  inverted.Resize(10, 8);
  normal.Resize(10, 8);
  TSnapData* data = inverted.CreateNewData();
  SnapFillAll(inverted, data);
  SnapFillAll(normal, data);
  inverted.ClearRect({5, 6, 2, 1});
  normal.ClearRect({2, 1, 5, 6});
  // Both edges of the rectangle belong to it: columns 2 to 5 and rows 1 to 6 are 4 * 6 = 24 cells,
  // which leaves 56 of 80.
  EXPECT_EQ(SnapFilledCells(inverted), 80 - 4 * 6);
  for (int c = 0; c < 10; ++c)
    for (int r = 0; r < 8; ++r) EXPECT_EQ(inverted.GetCell(c, r), normal.GetCell(c, r));
  // Clipped to the grid this is row 0 with its 10 columns. The first rectangle began at row 1, so
  // all ten are still filled and 46 remain.
  inverted.ClearRect({-5, -5, 100, 0});
  EXPECT_EQ(SnapFilledCells(inverted), 80 - 4 * 6 - 10);
}

TEST(SnapMatrix, RecordsComeFromBlocksThatAreReused)
{
  TkvSnapMatrix matrix;
  // A value other than the default is written to each record, so that the check after Clear would
  // notice one handed out with its old contents.
  for (int i = 0; i < 10001; ++i) matrix.CreateNewData()->SnapType = osEndPt;
  EXPECT_EQ(matrix.Count(), 10001);
  EXPECT_EQ(matrix.BlockCount(), 2);
  matrix.Clear();
  EXPECT_EQ(matrix.Count(), 0);
  TSnapData* reused = matrix.CreateNewData();
  EXPECT_EQ(reused->SnapType, osInsert);  // handed out with its defaults
  for (int i = 1; i < 10001; ++i) matrix.CreateNewData();
  // The second round of 10001 records fits the blocks kept by Clear, so their number does not
  // grow.
  EXPECT_EQ(matrix.BlockCount(), 2);
  // A zero or negative side becomes 1, so the grid keeps at least one cell.
  matrix.Resize(0, -3);
  EXPECT_EQ(matrix.ColsCount(), 1);
  EXPECT_EQ(matrix.RowsCount(), 1);
}

TEST(SnapMatrix, ADrawCollectsSnapPointsAndTheMaskCollectsAgainWithoutDrawing)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}});
  auto* line = EntityAs<TkvDXFLine>(picture->GetConverter()->GetEntity(0));
  ASSERT_NE(line, nullptr);
  TkvDXFLine* crossing = RenderAddLine(picture->GetConverter(), {100, 100, 0}, {100, 0, 0});
  picture->GetExtents();
  // 101 pixels a side give the coordinates 0 to 100 a cell each, at one drawing unit per pixel.
  picture->SetVisibleArea({101, 101});
  picture->SetObjectSnapMask({osEndPt});
  {
    TRenderLogCanvas canvas(101, 101);
    picture->Draw(canvas, {0, 0, 100, 100});
  }
  // Y runs upwards in the drawing and downwards on the canvas: the point (100, 100) lands on pixel
  // (100, 0).
  TSnapData* end = picture->GetSnapData({100, 0});
  ASSERT_NE(end, nullptr);
  // The crossing line's start was recorded after the first line's end on that pixel.
  EXPECT_EQ(end->Entity, crossing);
  EXPECT_EQ(end->EntityIntersected, line);
  EXPECT_DOUBLE_EQ(end->CADPoint.X, 100);
  EXPECT_DOUBLE_EQ(end->CADPoint.Y, 100);
  EXPECT_TRUE(end->SnapMode.Contains(osEndPt));
  ASSERT_NE(picture->GetSnapData({0, 100}), nullptr);
  // The middle of the first line is drawn but is no end point, so its cell stays empty.
  EXPECT_EQ(picture->GetSnapData({50, 50}), nullptr);

  // Disabled: the grid is cleared and sized, nothing is collected.
  picture->SetVisibleArea({60, 101});
  picture->SetObjectSnapMask({osDisabled});
  EXPECT_EQ(picture->GetSnapMatrix().ColsCount(), 60);
  EXPECT_EQ(SnapFilledCells(picture->GetSnapMatrix()), 0);
  // Enabled again, the points are collected without a canvas (the one drawn on is gone).
  picture->SetVisibleArea({101, 101});
  picture->SetObjectSnapMask({osEndPt});
  ASSERT_NE(picture->GetSnapData({100, 0}), nullptr);
  EXPECT_EQ(picture->GetSnapData({100, 0})->Entity, crossing);
  EXPECT_NE(picture->GetSnapData({0, 100}), nullptr);
  // A mask without end points collects none of them.
  picture->SetObjectSnapMask({osCenter});
  EXPECT_EQ(SnapFilledCells(picture->GetSnapMatrix()), 0);
}

TEST(SnapMatrix, TheVisibleAreaResizesTheGridWhenBothSidesChange)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}});
  picture->SetVisibleArea({800, 600});
  EXPECT_EQ(picture->GetSnapMatrix().ColsCount(), 800);
  picture->SetVisibleArea({1024, 600});
  EXPECT_EQ(picture->GetSnapMatrix().ColsCount(), 800);
  // Back to 800 x 600 first: going from 1024 x 600 straight to 1024 x 768 would change the height
  // alone.
  picture->SetVisibleArea({800, 600});
  picture->SetVisibleArea({1024, 768});
  EXPECT_EQ(picture->GetSnapMatrix().ColsCount(), 1024);
  EXPECT_EQ(picture->GetSnapMatrix().RowsCount(), 768);
}
