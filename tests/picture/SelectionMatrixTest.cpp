// The selection matrix: elements by pixel colour, the hit tests, and the matrix a draw fills.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "picture/kvSelection.h"

using rtest::RenderPictureOfLines;
using rtest::TRenderLogCanvas;

namespace {

// Carries no data because the tests compare addresses only. The items live on the stack of the
// test that registers them.
struct TSelectionItem : TObject {};

// A small matrix in point mode.
std::unique_ptr<TkvSelectionMatrix> SelectionMatrixOf(int ASize)
{
  auto matrix = std::make_unique<TkvSelectionMatrix>();
  matrix->SetSize({ASize, ASize});
  matrix->ClearFull();
  return matrix;
}

// The rectangle filled in the colour of the last element.
void SelectionFill(TkvSelectionMatrix& AMatrix, const gfx::Rect& ARect)
{
  // The style is set first, then Changed() is called, then the fill is made: the solid brush has
  // to be in effect on the canvas before fillRect. Going back to clear afterwards keeps the solid
  // style to this one fill.
  AMatrix.Brush().SetStyle(gfx::bsSolid);
  AMatrix.Changed();
  AMatrix.Canvas().fillRect(ARect);
  AMatrix.Brush().SetStyle(gfx::bsClear);
}

}  // namespace

TEST(SelectionMatrix, ANilRegistrationDrawsInThePreviousElement)
{
  auto matrix = SelectionMatrixOf(40);
  matrix->SetSearchMode(smPoint);
  TSelectionItem a, b;
  matrix->AddElement(&a, teEntity);
  SelectionFill(*matrix, {0, 0, 10, 10});
  matrix->AddElement(nullptr, teEntity);
  SelectionFill(*matrix, {10, 0, 20, 10});
  matrix->AddElement(&b, teEntity);
  SelectionFill(*matrix, {20, 0, 30, 10});
  // Three registrations but only two objects: the nil one used up no colour, so a has 0, b has 1
  // and the counter stands at 2.
  EXPECT_EQ(matrix->CurrColor(), 2);
  // This pixel was filled after the nil registration, yet it answers a.
  EXPECT_EQ(matrix->GetElementInMatrix(15, 5), &a);
  EXPECT_EQ(matrix->GetElementInMatrix(25, 5), &b);
  EXPECT_EQ(matrix->GetPointByEntity(), (gfx::Point{25, 5}));
  EXPECT_EQ(matrix->GetElementInMatrix(35, 5), nullptr);
  // A miss resets the point to (0, 0), which is also a possible hit position. The returned
  // element, not the point, tells whether something was found.
  EXPECT_EQ(matrix->GetPointByEntity(), (gfx::Point{0, 0}));
}

TEST(SelectionMatrix, MarkersAndTheirIndexes)
{
  auto matrix = SelectionMatrixOf(20);
  TSelectionItem a, marker, b;
  matrix->AddElement(&a, teEntity);
  matrix->AddElement(&marker, teMarker);
  SelectionFill(*matrix, {0, 0, 5, 5});
  matrix->AddElement(&b, teEntity);
  EXPECT_TRUE(matrix->HasMarkers());
  EXPECT_EQ(matrix->Element(0), &a);
  EXPECT_EQ(matrix->Element(1), &marker);
  EXPECT_EQ(matrix->Element(2), &b);
  // The fill came after the marker was registered and before b, so these pixels hold index 1.
  EXPECT_EQ(matrix->GetElementInMatrix(2, 2), &marker);
  std::vector<TObject*> entities;
  matrix->GetElementsVis(entities, true, teEntity);
  // Both entities are listed although neither has a pixel in the matrix; the marker is left out by
  // its type.
  EXPECT_EQ(entities.size(), 2u);
  matrix->ClearElements(teEntity);
  // Clearing one type empties its slots without closing the gaps. Pixels store indexes, so moving
  // the marker from 1 to 0 would make its pixels name another element.
  EXPECT_EQ(matrix->Element(0), nullptr);
  EXPECT_EQ(matrix->Element(1), &marker);
  matrix->ClearElements(teMarker);
  EXPECT_FALSE(matrix->HasMarkers());
}

TEST(SelectionMatrix, PrecisionOneReadsOnePixelAndReadsOutsideFindNothing)
{
  auto matrix = SelectionMatrixOf(20);
  TSelectionItem a;
  matrix->AddElement(&a, teEntity);
  // Right and bottom are exclusive, so this fills the single pixel (10, 10).
  SelectionFill(*matrix, {10, 10, 11, 11});
  matrix->SetPrecision(1);
  EXPECT_EQ(matrix->GetElementInMatrix(11, 10), nullptr);
  EXPECT_EQ(matrix->GetElementInMatrix(10, 10), &a);
  matrix->SetPrecision(3);
  // With precision 3 the search from x 11 reaches the pixel at x 10. The point reported is the
  // pixel found, not the one asked for.
  EXPECT_EQ(matrix->GetElementInMatrix(11, 10), &a);
  EXPECT_EQ(matrix->GetPointByEntity(), (gfx::Point{10, 10}));
  // Element 0 is black; what lies outside the bitmap is no element, not black.
  EXPECT_EQ(matrix->PixelValue(-1, 0), SelectionNoElement);
  // Rows run from 0 to 19, so 20 is the first one outside.
  EXPECT_EQ(matrix->PixelValue(0, 20), SelectionNoElement);
  matrix->SetPrecision(1);
  EXPECT_EQ(matrix->GetElementInMatrix(-3, -3), nullptr);
  matrix->SetPrecision(-5);
  // A negative precision gives 3, not the 1 that was set before it.
  EXPECT_EQ(matrix->GetPrecision(), 3);
}

// The element whose first pixel is scanned last wins, whatever its count. In the first case B with
// 5 pixels beats A with 10. The other two cases hold the same counts in a different order, and the
// winner changes from A with 10 to C with 1.
TEST(SelectionMatrix, FillSearchTable)
{
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, int>> Counts;  // (element, pixels), first seen in this order
    int Expected;
  };
  const TCase cases[] = {{"A10 B5", {{0, 10}, {1, 5}}, 1},
                         {"C1 B5 A10", {{2, 1}, {1, 5}, {0, 10}}, 0},
                         {"B5 A10 C1", {{1, 5}, {0, 10}, {2, 1}}, 2}};
  for (const TCase& c : cases) {
    auto matrix = SelectionMatrixOf(30);
    TSelectionItem items[3];
    // Registered in array order, so the index of an item is also its pixel value and its place in
    // the array.
    for (TSelectionItem& item : items) matrix->AddElement(&item, teEntity);
    // The search square around (10, 10) is scanned column by column from (7, 7).
    int n = 0;
    // n / 7 is the column and n % 7 the row of the 7 x 7 square. For "A10 B5", A takes column 7
    // and rows 7 to 9 of column 8; B takes rows 10 to 13 of column 8 and the top of column 9. The
    // centre would be n = 24 and stays empty, as no case sets more than 16 pixels.
    for (const auto& [element, count] : c.Counts)
      for (int k = 0; k < count; ++k, ++n) matrix->Canvas().setPixel(7 + n / 7, 7 + n % 7, static_cast<TColor>(element));
    EXPECT_EQ(matrix->GetElementInMatrix(10, 10), &items[c.Expected]) << c.Name;
  }
}

TEST(SelectionMatrix, TheSpiralFindsTheNearestElement)
{
  auto matrix = SelectionMatrixOf(40);
  matrix->SetSearchMode(smSnail);
  TSelectionItem near, far;
  matrix->AddElement(&far, teEntity);
  // The colour is the element's index written directly: far was registered first and has 0, near
  // has 1.
  matrix->Canvas().setPixel(20, 10, 0);
  matrix->AddElement(&near, teEntity);
  matrix->Canvas().setPixel(12, 10, 1);
  // near lies two columns from the point asked for, far ten.
  EXPECT_EQ(matrix->GetElementInMatrix(10, 10), &near);
  EXPECT_EQ(matrix->GetPointByEntity(), (gfx::Point{12, 10}));
  // Under the point itself.
  EXPECT_EQ(matrix->GetElementInMatrix(20, 10), &far);
  gfx::Point found;
  // The pixel found is one column and two rows away. This call answers a position, not an element.
  EXPECT_TRUE(matrix->FindNearestPoint({19, 12}, found));
  EXPECT_EQ(found, (gfx::Point{20, 10}));
  // Beyond the precision nothing is found.
  EXPECT_FALSE(matrix->FindNearestPoint({30, 30}, found));
}

TEST(SelectionMatrix, ADrawFillsTheMatrixWithoutBlendedEdges)
{
  // The second line, (40, 40) to (60, 60), lies on top of the first diagonal, so the middle pixels
  // are drawn by both.
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}, {40, 60, 0, 60, 40, 0}});
  picture->SetVisibleArea({100, 100});
  picture->SetSelectionMatrix(std::make_unique<TkvSelectionMatrix>());
  picture->SelectionMatrixMode = smEnabled;
  TkvDXFConverter* document = picture->GetConverter();
  // The picture owns the matrix. This reference is used across both draws, so it relies on the
  // picture keeping the same object.
  TkvSelectionMatrix& matrix = *picture->GetSelectionMatrix();
  // A wide pen: its edges would blend into colours of other indexes if the matrix antialiased.
  matrix.Pen().SetWidth(5);
  TRenderLogCanvas canvas(100, 100);
  picture->Draw(canvas, {0, 0, 100, 100});
  EXPECT_EQ(matrix.GetSize(), (TPoint{100, 100}));
  // Y runs down in pixels: (10, 90) is the drawing point (10, 10), where only the long diagonal
  // passes. At (50, 50) both lines pass and the one drawn later is found.
  EXPECT_EQ(matrix.GetElementInMatrix(10, 90), document->GetEntity(0));
  EXPECT_EQ(matrix.GetElementInMatrix(50, 50), document->GetEntity(1));
  // Every pixel names an element or none.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const uint32_t value = matrix.PixelValue(x, y);
      ASSERT_TRUE(value == SelectionNoElement || matrix.IsValidIndex(value)) << x << "," << y;
    }
  // While the matrix is enabled, the canvas still receives both lines.
  EXPECT_EQ(canvas.Count("polyline"), 2);

  // Matrix only: the canvas gets nothing, the matrix the same elements.
  picture->SelectionMatrixMode = smMatrixOnly;
  TRenderLogCanvas second(100, 100);
  picture->Draw(second, {0, 0, 100, 100});
  EXPECT_EQ(second.Count("polyline"), 0);
  // The background fill is withheld from the canvas as well, not just the entities.
  EXPECT_EQ(second.Count("fillRect"), 0);
  EXPECT_EQ(matrix.GetElementInMatrix(50, 50), document->GetEntity(1));
  EXPECT_EQ(picture->SelectionMatrixMode, smMatrixOnly);
}

TEST(SelectionMatrix, PartsOfAnInsertRegisterAsNilUnlessItIsTheInsertOfInsertMode)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}});
  TkvDXFConverter* document = picture->GetConverter();
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(u"PART");
  TkvDXFBlock* blockPtr = block.get();
  ASSERT_GE(document->GetSection(csBlocks)->AddEntity(block.release()), 0);
  TObjectPtr<TkvDXFLine> child(new TkvDXFLine());
  child->SetPoint({0, 0, 0});
  child->SetPoint1({0, 20, 0});
  TkvDXFLine* childPtr = child.get();
  blockPtr->AddEntity(child.release());
  TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
  insert->SetBlock(blockPtr);
  // The child runs from (80, 10) to (80, 30) in the drawing. That is inside the box of the
  // diagonal, so the extents stay 100 x 100 and one unit remains one pixel.
  insert->SetPoint({80, 10, 0});
  TkvDXFInsert* insertPtr = insert.get();
  ASSERT_GE(document->GetSection(csEntities)->AddEntity(insert.release()), 0);
  // Loaded once the block has its child and the insert its block and position; the extents are
  // taken after that.
  LoadConverterEntities(document);
  picture->GetExtents();
  picture->SetVisibleArea({100, 100});
  picture->SetSelectionMatrix(std::make_unique<TkvSelectionMatrix>());
  picture->SelectionMatrixMode = smEnabled;
  TRenderLogCanvas canvas(100, 100);
  // The child is drawn at x 80, y 70..90: registered as nil, it takes the colour of the element before it.
  picture->Draw(canvas, {0, 0, 100, 100});
  TkvSelectionMatrix& matrix = *picture->GetSelectionMatrix();
  // The diagonal crosses x 80 at pixel row 20, far beyond the search precision, so this hit can
  // come only from the child's pixels.
  EXPECT_EQ(matrix.GetElementInMatrix(80, 80), document->GetEntity(0));
  picture->OnInsertMode = true;
  // The mode is set together with the insert it applies to. On the next draw the child registers
  // as itself, and the same pixel names it instead of the diagonal.
  picture->OnInsert = insertPtr;
  picture->Draw(canvas, {0, 0, 100, 100});
  EXPECT_EQ(matrix.GetElementInMatrix(80, 80), childPtr);
}
