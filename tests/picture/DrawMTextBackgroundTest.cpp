// The background mask of a multi-line text, drawn: a fill behind the text's runs, over what lies beneath it (a line
// drawn before the text), of the text's frame as laid out grown by (scale - 1) x the text height on each side, in
// the mask's colour or, where the mask says so, in the background's. Each picture goes to
// build/test/artifacts/mtext_background_*.png.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"
#include "text/SHXTestFonts.h"

namespace mtext_background_test {

constexpr int Side = 240;  // pixels; the view shows -2 .. 18 by 2 .. -18
constexpr double PixelsPerUnit = 12;
constexpr TColor Blue = 0xFF0000, Green = 0x00FF00;

// The pixel of a point of the drawing.
gfx::Point Pixel(double AX, double AY)
{
  return {static_cast<int>((AX + 2) * PixelsPerUnit), static_cast<int>((2 - AY) * PixelsPerUnit)};
}

// A blue horizontal LINE at Y -0.5 from X -1 to 12, then in front of it an MTEXT "HATS" in green at the origin,
// height 1, reference width 10, attached at its top left, in the test SHX font, with the mask AMask; ABox, where
// given, takes the text's box as laid out.
gfx::Bitmap DrawText(const TkvMTextBackground& AMask, const char* AArtifact, TFRect* ABox = nullptr)
{
  RegisterTextClasses();
  qtest::TempDir dir;
  const std::filesystem::path fonts = dir / "fonts";
  std::filesystem::create_directories(fonts);
  shxtest::WriteFont(fonts / "qtest.shx", shxtest::TextFont());
  TObjectPtr<dtest::TDrawPicture> picture = dtest::NewDrawPictureSearching(fonts);
  TkvDXFConverter* doc = picture->GetConverter();
  TkvDXFStyle* standard = doc->StyleByName(u"STANDARD");
  standard->SetPrimaryFont(u"qtest.shx");
  doc->Loads(standard);
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint({-1, -0.5, 0});
  line->SetPoint1({12, -0.5, 0});
  line->SetColorCAD(TkvColorCAD{acIndexColor, 5, {}});
  dtest::DrawAdd(*picture, std::move(line));
  TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
  mtext->SetText(u"HATS");
  mtext->SetHeight(1);
  mtext->SetRectWidth(10);
  mtext->SetStyle(standard);
  mtext->SetColorCAD(TkvColorCAD{acIndexColor, 3, {}});
  mtext->SetBackground(AMask);
  const TkvDXFMText* added = dtest::DrawAdd(*picture, std::move(mtext));
  if (ABox) *ABox = added->GetBox();
  dtest::DrawShow(*picture, -2, 2, Side / PixelsPerUnit - 2, 2 - Side / PixelsPerUnit);
  gfx::Bitmap bitmap = dtest::DrawPixels(*picture, Side, Side);
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / ("mtext_background_" + std::string(AArtifact) + ".png"));
  return bitmap;
}

TkvMTextBackground Mask(int32_t AFlags, const TkvColorCAD& AColor, double AScale = 1.5)
{
  TkvMTextBackground mask;
  mask.Flags = AFlags;
  mask.Color = AColor;
  mask.Scale = AScale;
  return mask;
}

// The box of the pixels of AColor; Left > Right when there are none.
gfx::Rect BoxOf(const gfx::Bitmap& ABitmap, TColor AColor)
{
  gfx::Rect box{1 << 30, 1 << 30, -1, -1};
  for (int y = 0; y < ABitmap.height(); ++y)
    for (int x = 0; x < ABitmap.width(); ++x)
      if (ABitmap.pixel(x, y) == AColor) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

}  // namespace mtext_background_test

namespace mbg = mtext_background_test;

// A pixel of the line beneath the text, past the text's runs but inside its reference width, takes the mask's colour
// (a true colour, an index colour) or the background's (flag 2, whatever colour the mask gives); without a mask, or
// with a text frame alone (flag 16, not drawn), the line shows. The runs stand in front of the mask, in the text's
// colour.
TEST(DrawMTextBackground, TheMaskCoversWhatLiesBeneathInItsColour)
{
  const gfx::Point probe = mbg::Pixel(8, -0.5);
  struct Case {
    const char* Name;
    TkvMTextBackground Mask;
    TColor Expected;  // 0xFFFFFFFF: the background's
  };
  const Case cases[] = {
      {"none", {}, mbg::Blue},
      {"true_colour", mbg::Mask(1, TkvColorCAD{acRGBColor, 0x427536, {}, 97}), 0x427536},
      {"index_colour", mbg::Mask(1, TkvColorCAD{acIndexColor, 1, {}}), 0x0000FF},
      {"background", mbg::Mask(3, TkvColorCAD{acIndexColor, 1, {}}), 0xFFFFFFFF},
      {"frame_alone", mbg::Mask(16, TkvColorCAD{acIndexColor, 1, {}}), mbg::Blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const gfx::Bitmap bitmap = mbg::DrawText(c.Mask, c.Name);
    const TColor background = bitmap.pixel(mbg::Side - 1, mbg::Side - 1);
    EXPECT_EQ(bitmap.pixel(probe.x, probe.y), c.Expected == 0xFFFFFFFF ? background : c.Expected);
    // The line beyond the text's frame and margin shows whatever the mask.
    const gfx::Point beyond = mbg::Pixel(11.5, -0.5);
    EXPECT_EQ(bitmap.pixel(beyond.x, beyond.y), mbg::Blue);
    const gfx::Rect runs = mbg::BoxOf(bitmap, mbg::Green);
    EXPECT_LE(runs.left, runs.right);
  }
}

// The mask's fill is the text's frame as laid out (from the insertion point across the reference width, as tall as
// the runs' box) grown by the margin on each side: (scale - 1) x the text height, none with a scale of 1.
TEST(DrawMTextBackground, TheMaskIsTheFrameGrownByItsMargin)
{
  TFRect box;
  const gfx::Bitmap plain = mbg::DrawText({}, "plain", &box);
  const gfx::Rect runs = mbg::BoxOf(plain, mbg::Green);
  ASSERT_LE(runs.left, runs.right);
  // The runs' box holds their ink.
  ASSERT_LE(mbg::Pixel(0, box.Top).y, runs.top);
  ASSERT_GE(mbg::Pixel(0, box.Bottom).y, runs.bottom);
  for (const double scale : {1.5, 1.0}) {
    SCOPED_TRACE(scale);
    const int margin = static_cast<int>((scale - 1) * mbg::PixelsPerUnit);
    const gfx::Bitmap bitmap =
        mbg::DrawText(mbg::Mask(1, TkvColorCAD{acIndexColor, 1, {}}, scale), scale > 1 ? "margin" : "no_margin");
    const gfx::Rect mask = mbg::BoxOf(bitmap, 0x0000FF);
    EXPECT_NEAR(mask.left, mbg::Pixel(0, 0).x - margin, 1);
    EXPECT_NEAR(mask.right, mbg::Pixel(10, 0).x + margin, 1);
    EXPECT_NEAR(mask.top, mbg::Pixel(0, box.Top).y - margin, 1);
    EXPECT_NEAR(mask.bottom, mbg::Pixel(0, box.Bottom).y + margin, 1);
    // The runs stand in front of the mask, where they stood without it.
    EXPECT_EQ(mbg::BoxOf(bitmap, mbg::Green), runs);
  }
}
