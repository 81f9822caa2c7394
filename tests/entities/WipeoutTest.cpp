// Wipeouts: corners, the clip boundary in drawing coordinates, width and height, copies.
#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvWipeout.h"
#include "support/ModelTestHelpers.h"

namespace wipeout_test {

// A 640 x 480 picture at (100, 50), half a drawing unit per pixel.
TObjectPtr<TkvCADWipeout> WpHalfUnitFrame()
{
  // Pixel steps times size give the extent the tests rely on: 0.5 * 640 = 320 wide and 0.5 * 480 =
  // 240 high, so the frame runs from (100, 50) to (420, 290).
  TObjectPtr<TkvCADWipeout> wipeout(new TkvCADWipeout());
  wipeout->SetPoint({100, 50, 0});
  wipeout->SetUVector({0.5, 0, 0});
  wipeout->SetVVector({0, 0.5, 0});
  wipeout->SetSize({640, 480, 0});
  return wipeout;
}

std::vector<TFPoint> WpPoints(const TkvCADBasePolyline& APolyline)
{
  // PointCount bounds the range, and the points are copied, so the result does not depend on the
  // polyline afterwards.
  return std::vector<TFPoint>(APolyline.PolyPoints().List(), APolyline.PolyPoints().List() + APolyline.PointCount());
}

TEST(Wipeout, NewWipeoutDefaults)
{
  TObjectPtr<TkvCADWipeout> wipeout(new TkvCADWipeout());
  EXPECT_EQ(wipeout->GetFlags(), 7);
  EXPECT_EQ(wipeout->GetUVector(), (TFPoint{1, 0, 0}));
  EXPECT_EQ(wipeout->GetVVector(), (TFPoint{0, 1, 0}));
  EXPECT_EQ(wipeout->GetSize(), (TFPoint{1, 1, 1}));
  EXPECT_EQ(wipeout->GetEntType(), ceWipeOut);
  EXPECT_TRUE(wipeout->GetClosed());
  // A wipeout stays closed whatever it is told: the setter must leave GetClosed true.
  wipeout->SetClosed(false);
  EXPECT_TRUE(wipeout->GetClosed());
}

// The picture's own outline as a rectangular clip: its corners from the top-left, Point2, Point3, Point1, Point.
TEST(Wipeout, RectangularClipOfTheWholePicture)
{
  auto doc = entitiestest::NewDrawing();
  TObjectPtr<TkvCADWipeout> made = WpHalfUnitFrame();
  made->SetClippingBoundaryType(ClippingBoundaryRectangular);
  // Clip points are in pixels with whole numbers at pixel centres, so the outline of 640 x 480
  // pixels runs from -0.5 to 639.5 and 479.5.
  made->AddPoint(-0.5, -0.5);
  made->AddPoint(639.5, 479.5);
  // The wipeout is moved into the drawing, so the test goes on with the returned pointer and doc
  // has to outlive it.
  TkvCADWipeout* wipeout = entitiestest::AddToModel(doc.get(), std::move(made));
  qtest::ExpectNear(wipeout->GetPoint1(), {420, 50, 0});
  qtest::ExpectNear(wipeout->GetPoint2(), {100, 290, 0});
  qtest::ExpectNear(wipeout->GetPoint3(), {420, 290, 0});
  const std::vector<TFPoint> points = WpPoints(*wipeout);
  // Two opposite clip corners expand to four points; the first is not repeated at the end.
  ASSERT_EQ(points.size(), 4u);
  qtest::ExpectNear(points[0], wipeout->GetPoint2());
  qtest::ExpectNear(points[1], wipeout->GetPoint3());
  qtest::ExpectNear(points[2], wipeout->GetPoint1());
  qtest::ExpectNear(points[3], wipeout->GetPoint());
  const TFRect box = wipeout->GetBox();
  EXPECT_DOUBLE_EQ(box.Left, 100);
  EXPECT_DOUBLE_EQ(box.Right, 420);
  EXPECT_DOUBLE_EQ(box.Top, 290);
}

TEST(Wipeout, PolygonalAndShortClips)
{
  TObjectPtr<TkvCADWipeout> wipeout = WpHalfUnitFrame();
  wipeout->SetClippingBoundaryType(ClippingBoundaryPolygonal);
  // Pixel rows count downwards while drawing Y goes up: row 479.5 lands on Y 50 and row -0.5 on 50
  // + 0.5 * 480 = 290. Column 319.5 gives X 100 + 0.5 * 320 = 260.
  wipeout->AddPoint(-0.5, 479.5);
  wipeout->AddPoint(319.5, -0.5);
  wipeout->AddPoint(639.5, 479.5);
  // No drawing is involved here, so Loaded is called directly to turn the clip points into
  // polyline points.
  wipeout->Loaded(nullptr);
  std::vector<TFPoint> points = WpPoints(*wipeout);
  ASSERT_EQ(points.size(), 3u);
  qtest::ExpectNear(points[0], {100, 50, 0});
  qtest::ExpectNear(points[1], {260, 290, 0});
  qtest::ExpectNear(points[2], {420, 50, 0});

  // A rectangular boundary needs two points.
  TObjectPtr<TkvCADWipeout> single = WpHalfUnitFrame();
  single->SetClippingBoundaryType(ClippingBoundaryRectangular);
  single->AddPoint(10, 10);
  single->Loaded(nullptr);
  EXPECT_EQ(single->PointCount(), 0);
  // Clip points count from 0, so with one stored point index 1 is already past the end and raises.
  EXPECT_THROW(single->GetClipPoint(1), plat::EListError);
}

// Width and height scale both vectors, keeping the aspect; 0 changes nothing.
TEST(Wipeout, WidthAndHeightScaleBothVectors)
{
  TObjectPtr<TkvCADWipeout> wipeout = WpHalfUnitFrame();
  EXPECT_DOUBLE_EQ(wipeout->GetWidth(), 320);
  EXPECT_DOUBLE_EQ(wipeout->GetHeight(), 240);
  // The factor is 640 / 320 = 2, applied to both vectors, so the height doubles from 240 to 480.
  wipeout->SetWidth(640);
  qtest::ExpectNear(wipeout->GetUVector(), {1, 0, 0});
  qtest::ExpectNear(wipeout->GetVVector(), {0, 1, 0});
  EXPECT_DOUBLE_EQ(wipeout->GetHeight(), 480);
  // 120 / 480 = 0.25 brings both vectors from 1 to 0.25 without flipping their direction.
  wipeout->SetHeight(-120);  // the magnitude counts
  qtest::ExpectNear(wipeout->GetUVector(), {0.25, 0, 0});
  wipeout->SetWidth(0);
  qtest::ExpectNear(wipeout->GetUVector(), {0.25, 0, 0});
  qtest::ExpectNear(wipeout->GetVVector(), {0, 0.25, 0});
  // A frame of no width cannot be scaled to one.
  wipeout->SetUVector({0, 0, 0});
  // The current width is 0 * 640 = 0, so no factor leads to 10 and V has to stay as it was.
  wipeout->SetWidth(10);
  qtest::ExpectNear(wipeout->GetVVector(), {0, 0.25, 0});
}

TEST(Wipeout, CopyTakesClipAndPlacement)
{
  TObjectPtr<TkvCADWipeout> source = WpHalfUnitFrame();
  source->SetClippingBoundaryType(ClippingBoundaryRectangular);
  source->SetUseClipping(true);
  source->AddPoint(0, 0);
  source->AddPoint(5, 5);
  TObjectPtr<TkvCADWipeout> copy(new TkvCADWipeout());
  // The copy starts with unit vectors and size 1, so the equalities below hold only if the
  // placement is really taken over. Clip points are compared as stored, in pixels, without Loaded.
  copy->AssignEntity(source.get());
  EXPECT_EQ(copy->ClipPointsCount(), 2);
  EXPECT_EQ(copy->GetClipPoint(1).X, 5);
  EXPECT_TRUE(copy->GetUseClipping());
  EXPECT_EQ(copy->GetClippingBoundaryType(), ClippingBoundaryRectangular);
  EXPECT_EQ(copy->GetUVector(), source->GetUVector());
  EXPECT_EQ(copy->GetSize(), source->GetSize());
  EXPECT_EQ(copy->GetPoint(), source->GetPoint());
}

}  // namespace wipeout_test
