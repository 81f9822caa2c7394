// The picture's extents, margins, widening and zoom on drawings built in memory; the layout switch and the box hook.
#include <gtest/gtest.h>

#include <cmath>

#include "PictureTestDoubles.h"
#include "document/DXFConvLayouts.h"

using ptest::PictureOfLines;
using ptest::TReaderPictureDouble;

namespace {

struct TExtentsCase {
  const char* Name;
  TFRect Diagonal;  // the drawing: one line along this box's diagonal; an inverted box: an empty drawing
  TkvBorderType BorderType;
  double BorderSize;
  bool WithoutBorder;
  bool Widen;
  TFRect Extents;  // expected (Left, Top, Z1, Right, Bottom, Z2)
  double Zoom;
  int Width, Height;
};

void PrintTo(const TExtentsCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class PictureExtentsTable : public ::testing::TestWithParam<TExtentsCase> {};

TEST_P(PictureExtentsTable, ExtentsZoomAndPixelSize)
{
  const TExtentsCase& c = GetParam();
  TObjectPtr<TReaderPictureDouble> picture(new TReaderPictureDouble());
  picture->BorderType = c.BorderType;
  picture->BorderSize = c.BorderSize;
  picture->SetIsWithoutBorder(c.WithoutBorder);
  picture->ResizeDisproportionateDrawing = c.Widen;
  if (!IsInvalidBox(c.Diagonal))
    ptest::AddModelLine(picture->GetConverter(), c.Diagonal.Left, c.Diagonal.Bottom, c.Diagonal.Right, c.Diagonal.Top);
  picture->GetExtents();
  const TFRect& e = picture->GetExtentsRect();
  EXPECT_DOUBLE_EQ(e.Left, c.Extents.Left);
  EXPECT_DOUBLE_EQ(e.Right, c.Extents.Right);
  EXPECT_DOUBLE_EQ(e.Bottom, c.Extents.Bottom);
  EXPECT_DOUBLE_EQ(e.Top, c.Extents.Top);
  EXPECT_DOUBLE_EQ(picture->GetZoom(), c.Zoom);
  EXPECT_EQ(picture->GetWidth(), c.Width);
  EXPECT_EQ(picture->GetHeight(), c.Height);
  EXPECT_EQ(picture->width(), c.Width);
  EXPECT_EQ(picture->height(), c.Height);
}

INSTANTIATE_TEST_SUITE_P(
    Picture, PictureExtentsTable,
    ::testing::Values(
        // No entities: the unit box without margin, ten pixels a unit, Round(10.5) = 10.
        TExtentsCase{"Empty", BadRectSentinel, btRatio, 0.125, false, false, {0, 1, 0, 1, 0, 0}, 10, 10, 10},
        // 12.5 and 6.25 of margin a side: 125 x 62.5 units at one pixel a unit; Round(125.5) = 126 (to even).
        TExtentsCase{"HundredByFifty", {0, 50, 0, 100, 0, 0}, btRatio, 0.125, false, false,
                     {-12.5, 56.25, 0, 112.5, -6.25, 0}, 1, 126, 63},
        // The larger side 125000 is brought to 32767 pixels. The zoom 32767 / 125000 is a little below its exact
        // value in binary, so Round(125000 x zoom + 0.5) gives 32767: the side stays within the bound.
        TExtentsCase{"VeryWide", {0, 10, 0, 100000, 0, 0}, btRatio, 0.125, false, false,
                     {-12500, 11.25, 0, 112500, -1.25, 0}, 32767.0 / 125000, 32767, 4},
        // A margin in drawing units is taken without its sign.
        TExtentsCase{"GlobalNegativeMargin", {0, 50, 0, 100, 0, 0}, btGlobal, -3, false, false,
                     {-3, 53, 0, 103, -3, 0}, 1, 106, 56},
        // A negative ratio gives negative margins, which become 1.
        TExtentsCase{"NegativeRatio", {0, 50, 0, 100, 0, 0}, btRatio, -0.5, false, false,
                     {-1, 51, 0, 101, -1, 0}, 1, 102, 52},
        // A line 1000 long and 0 high is widened in Y by 500 a side.
        TExtentsCase{"WidenedInY", {0, 0, 0, 1000, 0, 0}, btRatio, 0.125, true, true,
                     {0, 500, 0, 1000, -500, 0}, 1, 1000, 1000},
        // A box 10 x 200 (taller than 16:1) is widened in X by 95 a side.
        TExtentsCase{"WidenedInX", {0, 200, 0, 10, 0, 0}, btRatio, 0.125, true, true,
                     {-95, 200, 0, 105, 0, 0}, 1, 200, 200},
        // A box 10 x 100 is within 16:1 and stays as it is.
        TExtentsCase{"NotWidened", {0, 100, 0, 10, 0, 0}, btRatio, 0.125, true, true,
                     {0, 100, 0, 10, 0, 0}, 1, 10, 100}));

TEST(PictureExtents, MarginAndShiftsAreReadBackWithTheCentre)
{
  auto picture = PictureOfLines({{10, 70, 0, 110, 20, 0}});
  EXPECT_DOUBLE_EQ(picture->GetCenter().X, 60);
  EXPECT_DOUBLE_EQ(picture->GetCenter().Y, 45);
  EXPECT_DOUBLE_EQ(picture->GetOffset().X, 60);
  const TFRect& pure = picture->GetPureExtents();
  EXPECT_DOUBLE_EQ(pure.Left, 10);
  EXPECT_DOUBLE_EQ(pure.Top, 70);
  EXPECT_DOUBLE_EQ(picture->AbsWidth(), 125);
  EXPECT_DOUBLE_EQ(picture->AbsHeight(), 62.5);
  // The widening of a previous drawing does not stay behind.
  picture->ResizeDisproportionateDrawing = true;
  picture->SetIsWithoutBorder(true);
  ptest::AddModelLine(picture->GetConverter(), 10, 20, 1000, 20);
  picture->GetExtents();
  EXPECT_GT(picture->GetYDisproportionateShift(), 0);
  picture->GetConverter()->Clear();
  picture->GetExtents();
  EXPECT_EQ(picture->GetYDisproportionateShift(), 0);
  EXPECT_EQ(picture->GetXDisproportionateShift(), 0);
}

struct TBoxHook {
  bool Answer = false;
  TFRect Box = BadRectSentinel;
  int Calls = 0;
  static bool Call(void* ASelf, TObject*, TFRect& ABox)
  {
    auto* self = static_cast<TBoxHook*>(ASelf);
    ++self->Calls;
    if (self->Answer) ABox = self->Box;
    return self->Answer;
  }
};

TEST(PictureExtents, TheBoxHookOfAnEmptyDrawing)
{
  TObjectPtr<TReaderPictureDouble> picture(new TReaderPictureDouble());
  TBoxHook hook;
  picture->OnGetBox = {&TBoxHook::Call, &hook};
  // Answering False leaves the unit box.
  picture->GetExtents();
  EXPECT_EQ(hook.Calls, 1);
  EXPECT_EQ(picture->GetExtentsRect(), (TFRect{0, 1, 0, 1, 0, 0}));
  // Answering True makes its box the extents, without margin.
  hook.Answer = true;
  hook.Box = {5, 9, 0, 25, 4, 0};
  picture->GetExtents();
  EXPECT_EQ(picture->GetExtentsRect(), hook.Box);
  EXPECT_EQ(picture->GetPureExtents(), hook.Box);
  // For a drawing with a box the hook may change the box; its answer does not matter.
  hook.Answer = false;
  ptest::AddModelLine(picture->GetConverter(), 0, 0, 100, 50);
  picture->GetExtents();
  EXPECT_DOUBLE_EQ(picture->GetExtentsRect().Right, 112.5);
}

struct TEventLog {
  std::vector<std::string> Events;
  static void Before(void* ASelf, TObject*) { static_cast<TEventLog*>(ASelf)->Events.push_back("before"); }
  static void After(void* ASelf, TObject*) { static_cast<TEventLog*>(ASelf)->Events.push_back("after"); }
};

TEST(PictureLayouts, NoLayoutGivesTheIdentityAndTheUnitBoxAndBothEvents)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  picture->CustomDraw = false;
  picture->SetDrawMatrix(ScaleMatrix(2, 2, 2));
  TEventLog log;
  picture->OnLayoutBeforeChange = {&TEventLog::Before, &log};
  picture->OnLayoutChange = {&TEventLog::After, &log};
  picture->SetCurrentLayout(nullptr);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(picture->GetDrawMatrix(), IdentityMatrix);
  EXPECT_EQ(picture->GetExtentsRect(), (TFRect{0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(picture->GetCurrentLayout(), nullptr);
}

TEST(PictureLayouts, SwitchingWithoutCustomDrawTakesTheLayoutRotation)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  picture->CustomDraw = false;
  TkvDXFLayout* paper = picture->GetLayout(1);
  ASSERT_NE(paper, nullptr);
  paper->SetRotMatrix(RotationMatrixZ(90));
  picture->SetCurrentLayout(paper);
  EXPECT_EQ(picture->GetDrawMatrix(), paper->GetRotMatrix());
  // Showing the same layout again keeps the draw matrix.
  picture->SetDrawMatrix(ScaleMatrix(3, 3, 3));
  picture->SetCurrentLayout(paper);
  EXPECT_EQ(picture->GetDrawMatrix(), ScaleMatrix(3, 3, 3));
}

TEST(PictureLayouts, ADrawingBoxReplacesTheLayoutBoxWhileItIsValid)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  picture->SetIsWithoutBorder(true);
  picture->SetDrawingBox({10, 30, 0, 20, 10, 0});
  EXPECT_EQ(picture->GetExtentsRect(), (TFRect{10, 30, 0, 20, 10, 0}));
  picture->ResetDrawingBox();
  EXPECT_EQ(picture->GetExtentsRect(), (TFRect{0, 50, 0, 100, 0, 0}));
}

TEST(PictureLayouts, TheExtentsFollowTheLayoutRotation)
{
  auto picture = PictureOfLines({{0, 50, 0, 100, 0, 0}});
  picture->SetIsWithoutBorder(true);
  picture->GetCurrentLayout()->SetRotMatrix(RotationMatrixZ(90));
  picture->RefreshCurrentLayout();
  const TFRect& e = picture->GetExtentsRect();
  EXPECT_NEAR(e.Left, -50, 1e-9);
  EXPECT_NEAR(e.Right, 0, 1e-9);
  EXPECT_NEAR(e.Top, 100, 1e-9);
  EXPECT_NEAR(e.Bottom, 0, 1e-9);
  // The centre is that of the box before the rotation.
  EXPECT_DOUBLE_EQ(picture->GetCenter().X, 50);
}

}  // namespace
