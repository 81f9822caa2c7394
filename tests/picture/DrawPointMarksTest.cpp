// Point marks in the picture of a small drawing (11 points over 1 by 0.5 units, marked with an x): a negative point
// display size is that percentage of the height of the extents without the marks, 0 is 5% of it, a positive size
// is in drawing units. The picture is framed on the drawing with its marks, not on marks three units wide, and each
// mark is inked as wide as its size says. Each case goes to build/test/artifacts/point_marks_*.png.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

TEST(DrawPointMarks, MarksSizedByTheDrawingDoNotFrameThePicture)
{
  constexpr int Width = 440, Height = 240;
  const struct {
    const char* Name;
    double Size;
    double Mark;  // drawing units: 3% and 5% of the height 0.5, or the size itself
  } cases[] = {{"minus3", -3, 0.015}, {"zero", 0, 0.025}, {"units", 0.04, 0.04}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<dtest::TDrawPicture> picture = dtest::NewDrawPicture();
    TkvDXFConverter* doc = picture->GetConverter();
    doc->SetPointDisplayMode(3);  // an x
    doc->HeadVarStructRef().PointDisplaySize = c.Size;
    for (int i = 0; i <= 10; ++i) {
      TObjectPtr<TkvDXFPoint> point(new TkvDXFPoint());
      point->SetPoint({0.1 * i, 0.05 * i, 0});
      dtest::DrawAdd(*picture, std::move(point));
    }
    picture->GetExtents();
    // The framing is the drawing grown by the arms of the marks: 0.7071 of their size on each side.
    const double k = c.Mark * 0.7071067811865476;
    const TFRect framing = picture->GetPureExtents();
    EXPECT_NEAR(framing.Left, -k, 1e-9);
    EXPECT_NEAR(framing.Right, 1 + k, 1e-9);
    EXPECT_NEAR(std::fabs(framing.Top - framing.Bottom), 0.5 + 2 * k, 1e-9);
    EXPECT_EQ(doc->HeadVarStruct().PointDisplaySize, c.Size);

    const gfx::Bitmap bitmap = dtest::DrawPixels(*picture, Width, Height);
    gfx::WritePng(bitmap, qtest::ArtifactsDir() / ("point_marks_" + std::string(c.Name) + ".png"));
    // The middle point's mark, alone in a window around it (its neighbours are 0.1 away), inks 2k by 2k.
    const TFPoint middle = picture->GetFPoint({0.5, 0.25, 0});
    const TFPoint right = picture->GetFPoint({0.5 + k, 0.25 + k, 0});
    const double halfX = std::fabs(right.X - middle.X), halfY = std::fabs(right.Y - middle.Y);
    const int cx = int(std::lround(middle.X)), cy = int(std::lround(middle.Y));
    const int wx = int(halfX) + 6, wy = int(halfY) + 6;
    const gfx::Rect ink = dtest::DrawInkBox(bitmap, cx - wx, cy - wy, cx + wx, cy + wy);
    ASSERT_LE(ink.left, ink.right);
    EXPECT_NEAR(ink.right - ink.left, 2 * halfX, 2.5);
    EXPECT_NEAR(ink.bottom - ink.top, 2 * halfY, 2.5);
    // The marks of the two end points reach the picture's corners, and ink is nowhere else than at the marks.
    EXPECT_GT(dtest::DrawInkIn(bitmap, 0, Height - 4, 3, Height - 1), 0);
    EXPECT_GT(dtest::DrawInkIn(bitmap, Width - 4, 0, Width - 1, 3), 0);
    EXPECT_EQ(dtest::DrawInkIn(bitmap, 0, 0, Width / 4, Height / 4), 0);
  }
}
