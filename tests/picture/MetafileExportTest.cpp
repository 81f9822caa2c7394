// The clipping box, drawing a drawing rectangle, and the metafile exports.
#include <gtest/gtest.h>

#include <cmath>

#include "RenderTestSupport.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/Screen.h"

using rtest::RenderPictureOfLines;
using rtest::TRenderLogCanvas;

namespace {

// The screen setting for the life of the object.
class TMetafileScreen {
public:
  // FSaved is copied from the current screen before the body replaces it, so the destructor can
  // put that one back, also when a failed ASSERT leaves the test early.
  explicit TMetafileScreen(double AMmPerPixel) : FSaved(gfx::Screen())
  {
    // Starts from the saved metrics so that whatever isn't set below keeps its value.
    gfx::ScreenMetrics screen = FSaved;
    screen.width = 2000;
    screen.height = 1000;
    screen.mmPerPixel = AMmPerPixel;
    gfx::SetScreen(screen);
  }
  ~TMetafileScreen() { gfx::SetScreen(FSaved); }

private:
  gfx::ScreenMetrics FSaved;
};

// The rectangle the background was filled in: the drawing rectangle of the export.
gfx::Rect MetafileBackground(const gfx::Metafile& AMetafile)
{
  // The first fill recorded wins; later ones are ignored.
  for (const gfx::MetafileRecord& record : AMetafile.records())
    if (const auto* fill = std::get_if<gfx::mf::FillRect>(&record)) return fill->r;
  // With no fill recorded the result is an empty rectangle, which AUnitScale relies on to show
  // that no background was drawn.
  return {};
}

}  // namespace

TEST(MetafileExport, ClippingBoxRoundTripAndChanges)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 200, 0, 0}});
  int changes = 0;
  picture->setOnChange([&](const gfx::Graphic&) { ++changes; });
  TkvClipping none = picture->GetClipping();
  EXPECT_EQ(none.ClipMode, 0);
  EXPECT_EQ(none.ClipRect.Left, 0);
  EXPECT_EQ(none.ClipRect.Bottom, 0);
  // Clearing raises the change event even though no box was set; the reads above raise none.
  picture->SetClippingRect(nullptr);
  EXPECT_EQ(changes, 1);

  // Mode 1 is kept as given, with Top less than Bottom: the picture's size becomes 110 - 10 = 100
  // by 70 - 20 = 50.
  const TkvClipping box{1, {10, 20, 0, 110, 70, 0}};
  picture->SetClipping(box);
  const TkvClipping back = picture->GetClipping();
  EXPECT_EQ(back.ClipMode, 1);
  EXPECT_EQ(back.ClipRect.Left, 10);
  EXPECT_EQ(back.ClipRect.Top, 20);
  EXPECT_EQ(back.ClipRect.Right, 110);
  EXPECT_EQ(back.ClipRect.Bottom, 70);
  EXPECT_DOUBLE_EQ(picture->AbsWidth(), 100);
  EXPECT_DOUBLE_EQ(picture->AbsHeight(), 50);
  // A mode of 5 drops the box set before instead of keeping it.
  picture->SetClipping({5, {}});
  EXPECT_EQ(picture->GetClippingRect(), nullptr);

  // In drawing coordinates: stored from the upper left corner of the extents, measured down.
  picture->SetClipping({2, {10, 80, 0, 50, 30, 0}});
  // The extents' upper left corner is (0, 100), so the top 80 is stored as 100 - 80 = 20 and the
  // bottom 30 as 100 - 30 = 70.
  ASSERT_NE(picture->GetClippingRect(), nullptr);
  EXPECT_NEAR(picture->GetClippingRect()->Left, 10, 1e-9);
  EXPECT_NEAR(picture->GetClippingRect()->Top, 20, 1e-9);
  EXPECT_NEAR(picture->GetClippingRect()->Right, 50, 1e-9);
  EXPECT_NEAR(picture->GetClippingRect()->Bottom, 70, 1e-9);
}

TEST(MetafileExport, DrawRectLeavesNoClippingBox)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}});
  const TFRect before{1, 1, 0, 2, 2, 0};
  // Set beforehand to show that DrawRect ends with no box at all, rather than restoring the
  // earlier one.
  picture->SetClippingRect(&before);
  TRenderLogCanvas canvas(200, 200);
  // The lower left quarter of the drawing fills the canvas rectangle.
  picture->DrawRect(canvas, {0, 0, 0, 50, 50, 0}, {0, 0, 200, 200});
  EXPECT_EQ(picture->GetClippingRect(), nullptr);
  const auto lines = canvas.OfKind("polyline");
  // 50 units fill 200 pixels, 4 pixels a unit with Y downwards: (0, 0) lands at (0, 200) and (100,
  // 100) at (400, 200 - 400). The line is logged whole, beyond the canvas.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Points[0], (gfx::Point{0, 200}));
  EXPECT_EQ(lines[0].Points[1], (gfx::Point{400, -200}));
  EXPECT_TRUE(IsInvalidBox(picture->GetDrawingBox()));
}

TEST(MetafileExport, APhysicalSize)
{
  const TMetafileScreen screen(0.25);
  auto picture = RenderPictureOfLines({{0, 100, 0, 200, 0, 0}});
  int calls = 0;
  gfx::Rect seen;
  picture->OnMetafileExport = [&](gfx::Canvas&, const gfx::Rect& ARect) {
    ++calls;
    seen = ARect;
  };
  // Sizes are in hundredths of a millimetre: 200000 is 2000 mm, which at 0.25 mm a pixel gives
  // 8000 pixels.
  auto metafile = picture->ExportToMetafile(200000, 100000);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, (gfx::Rect{0, 0, 8000, 4000}));
  // The export clears the handler, so it has to be assigned again before another export that needs
  // it.
  EXPECT_FALSE(picture->OnMetafileExport);
  EXPECT_FALSE(picture->GetConverting());
  EXPECT_EQ(metafile->mmWidth(), 200000);
  EXPECT_EQ(metafile->mmHeight(), 100000);
  EXPECT_EQ(metafile->width(), 8000);
  EXPECT_EQ(MetafileBackground(*metafile), (gfx::Rect{0, 0, 8000, 4000}));

  // Larger than 3276500 pixels' worth of millimetres: cut keeping the aspect.
  metafile = picture->ExportToMetafile(1000000, 250000);
  // 3276500 x 0.25 = 819125, and a quarter of that, 204781.25, loses its fraction.
  EXPECT_EQ(metafile->mmWidth(), 819125);
  EXPECT_EQ(metafile->mmHeight(), 204781);
}

TEST(MetafileExport, TheSizeOverloadCutsAt3276700)
{
  // At 2 mm a pixel the pixel bound would be 6553000, so the 3276700 cut is the one that shows.
  const TMetafileScreen screen(2.0);
  auto picture = RenderPictureOfLines({{0, 100, 0, 200, 0, 0}});
  // Only the width is passed; the height follows from the drawing's 2:1 aspect.
  auto metafile = picture->ExportToMetafile(4000000);
  EXPECT_EQ(metafile->mmWidth(), 3276700);
  EXPECT_EQ(metafile->mmHeight(), 1638350);
}

TEST(MetafileExport, AUnitScale)
{
  auto picture = RenderPictureOfLines({{0, 500, 0, 1000, 0, 0}});
  // The border is switched on so that its absence from the export and its return afterwards can
  // both be seen.
  picture->SetIsWithoutBorder(false);
  double offsetX = -1, offsetY = -1, unit = 0;
  auto metafile = picture->ExportToMetafile(offsetX, offsetY, unit);
  EXPECT_DOUBLE_EQ(unit, 0.1);
  EXPECT_EQ(MetafileBackground(*metafile), gfx::Rect{});  // drawn transparent: no background
  // 1000 / 0.1 units, without the margin; the Y offset below is likewise the top edge, 500 / 0.1.
  EXPECT_EQ(metafile->width(), 10000);
  EXPECT_EQ(metafile->height(), 5000);
  EXPECT_EQ(offsetX, 0);
  EXPECT_EQ(offsetY, 5000);
  // Restored afterwards.
  EXPECT_FALSE(picture->GetIsWithoutBorder());
  EXPECT_FALSE(picture->transparent());
  EXPECT_TRUE(picture->GetConverter()->GetUseSHXFonts());
  EXPECT_FALSE(picture->GetExportToDXFMode());
  // 1000 plus a margin of 125 a side: the border counts again.
  EXPECT_DOUBLE_EQ(picture->AbsWidth(), 1250);

  // A picture of no size exports at unit 1, into nothing.
  auto point = RenderPictureOfLines({{3, 4, 0, 3, 4, 0}});
  metafile = point->ExportToMetafile(offsetX, offsetY, unit);
  EXPECT_DOUBLE_EQ(unit, 1);
  EXPECT_EQ(metafile->width(), 0);
  EXPECT_EQ(offsetX, 3);
  EXPECT_EQ(offsetY, 4);
}

TEST(MetafileExport, UnitSizesArePowersOfTenAbove)
{
  // The power is strictly above the unit, so an exact one moves up too (1 gives 10); zero and
  // negative units give 1.
  const std::pair<double, double> cases[] = {{0.00347, 0.01}, {0.1, 1},     {0.5, 1},   {1, 10},  {3.47, 10},
                                             {0.0000347, 0.0001}, {10, 100}, {12.5, 100}, {0, 1}, {-2, 1}};
  for (const auto& [unit, expected] : cases) EXPECT_DOUBLE_EQ(MetafileUnitSize(unit), expected) << unit;
  EXPECT_EQ(MetafileUnitSize(std::nan("")), 1);
}
