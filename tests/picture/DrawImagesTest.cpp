// Raster images drawn by the picture, through the logging canvas: an upright image is stretched into its pixel box
// grown by one pixel right and down; a turned image without the GDI+ subset is outlined only; a monochrome image on
// a black background is inverted; an image with a single clip point is drawn unclipped and without a frame.
#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvWipeout.h"
#include "picture/kvSelection.h"
#include "platform/gfx/Bitmap.h"

namespace {

// A 10 x 10 picture on U, V of 4 units a pixel from (30, 30): the box 30 .. 70.
TkvDXFImageEnt* DrawImAdd(TkvCADImage& APicture, const TFPoint& AU, const TFPoint& AV)
{
  TObjectPtr<TkvDXFImageEnt> made(new TkvDXFImageEnt());
  made->SetPoint({30, 30, 0});
  made->SetUVector(AU);
  made->SetVVector(AV);
  made->SetSize({10, 10, 0});
  gfx::Bitmap graphic(10, 10, gfx::pf24bit);
  graphic.fill(0x0000FF);
  made->SetImage(&graphic);
  return dtest::DrawAdd(APicture, std::move(made));
}

}  // namespace

TEST(DrawImages, UprightImageFillsItsBoxGrownByOnePixel)
{
  auto picture = dtest::NewDrawPicture();
  DrawImAdd(*picture, {4, 0, 0}, {0, 4, 0});
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture, 100, 100);
  const auto images = canvas->OfKind("bitmap");
  ASSERT_EQ(images.size(), 1u);
  const gfx::Rect box = images[0].Box;
  EXPECT_NEAR(box.left, 30, 1);
  EXPECT_NEAR(box.top, 30, 1);
  EXPECT_EQ(box.right - box.left, box.bottom - box.top);
  EXPECT_NEAR(box.right - box.left, 41, 1);  // 40 pixels and the one more
  EXPECT_EQ(canvas->Count("gpImage"), 0);
}

TEST(DrawImages, TurnedImageWithoutGdiPlusIsOutlined)
{
  const double c = 4 * 0.8660254037844387, s = 4 * 0.5;
  for (bool gdiPlus : {true, false}) {
    SCOPED_TRACE(gdiPlus ? "with GDI+" : "without GDI+");
    auto picture = dtest::NewDrawPicture();
    picture->SetLibraryGDIPlusExists(gdiPlus);
    DrawImAdd(*picture, {c, s, 0}, {-s, c, 0});
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const auto canvas = dtest::DrawLogged(*picture, 100, 100);
    EXPECT_EQ(canvas->Count("bitmap"), 0);
    if (gdiPlus) {
      EXPECT_EQ(canvas->Count("gpImage"), 1);
    } else {
      EXPECT_EQ(canvas->Count("gpImage"), 0);
      const auto outlines = canvas->OfKind("polyline");
      ASSERT_EQ(outlines.size(), 1u);
      EXPECT_EQ(outlines[0].Points.size(), 5u);
      EXPECT_EQ(outlines[0].Points.front(), outlines[0].Points.back());
    }
  }
}

TEST(DrawImages, MonochromeOnBlackIsInverted)
{
  for (TColor background : {TColor(0), TColor(0xFFFFFF)}) {
    SCOPED_TRACE(background);
    auto picture = dtest::NewDrawPicture();
    picture->SetBackgroundColor(background);
    TkvDXFImageEnt* image = DrawImAdd(*picture, {4, 0, 0}, {0, 4, 0});
    image->SetMonoChrome(true);
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const auto canvas = dtest::DrawLogged(*picture, 100, 100);
    EXPECT_EQ(canvas->Count("bitmap"), 1);
    EXPECT_EQ(canvas->Count("invert"), background == 0 ? 1 : 0);
  }
}

TEST(DrawImages, SingleClipPointDrawsUnclippedWithoutFrame)
{
  auto picture = dtest::NewDrawPicture();
  TkvDXFImageEnt* image = DrawImAdd(*picture, {4, 0, 0}, {0, 4, 0});
  ASSERT_LE(image->ClipPointsCount(), 1);
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture, 100, 100);
  EXPECT_EQ(canvas->Count("bitmap"), 1);
  EXPECT_EQ(canvas->Count("polyline"), 0);
}

// Snap points of frames: an image without clip points gives its four corners, a wipeout its clip boundary, an OLE
// frame its two corners.
TEST(DrawImages, FramesGiveTheirCornersOrClipPointsAsSnapEnds)
{
  auto picture = dtest::NewDrawPicture();
  TkvDXFImageEnt* image = DrawImAdd(*picture, {4, 0, 0}, {0, 4, 0});
  TObjectPtr<TkvCADWipeout> wipeout(new TkvCADWipeout());
  wipeout->SetPoint({75, 75, 0});
  wipeout->SetSize({10, 10, 0});
  wipeout->SetClippingBoundaryType(ClippingBoundaryPolygonal);
  wipeout->AddPoint(-0.5, -0.5);   // top left of the picture: (75, 85)
  wipeout->AddPoint(9.5, 9.5);     // bottom right: (85, 75)
  wipeout->AddPoint(-0.5, 9.5);    // bottom left: (75, 75)
  TkvCADWipeout* wipe = dtest::DrawAdd(*picture, std::move(wipeout));
  TObjectPtr<TkvDXFOle2Frame> frame(new TkvDXFOle2Frame());
  frame->SetPoint({5, 95, 0});
  frame->SetPoint1({20, 80, 0});
  TkvDXFOle2Frame* ole = dtest::DrawAdd(*picture, std::move(frame));
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  picture->SetVisibleArea({101, 101});
  picture->SetObjectSnapMask({osEndPt});
  dtest::DrawLogged(*picture);
  const struct {
    double X, Y;
    const TObject* Entity;
  } cases[] = {{30, 30, image}, {70, 30, image}, {70, 70, image}, {30, 70, image},
               {75, 85, wipe},  {85, 75, wipe},  {75, 75, wipe},  {5, 95, ole}, {20, 80, ole}};
  for (const auto& c : cases) {
    const TPoint p = picture->GetPoint({c.X, c.Y, 0});
    const TSnapData* data = picture->GetSnapData({p.X, p.Y});
    ASSERT_NE(data, nullptr) << c.X << ", " << c.Y;
    EXPECT_EQ(data->Entity, c.Entity) << c.X << ", " << c.Y;
    EXPECT_NEAR(data->CADPoint.X, c.X, 1e-6);
    EXPECT_NEAR(data->CADPoint.Y, c.Y, 1e-6);
  }
}
