// The standard line types, line weights and colours drawn onto a bitmap through the line-typed output, written as a
// PNG for a person to look at (build/test/artifacts/render_linetypes_weights_colours.png), and checked where the
// pixels show it.
#include <gtest/gtest.h>

#include <array>

#include "RenderTestSupport.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

using rtest::RenderAddLine;
using rtest::TRenderTestPicture;

namespace {

// CONTINUOUS must stay first: the check below expects a solid line at index 0 and gaps at all the
// others. Each name must be one that AddStandardLineTypes puts into the document.
constexpr const char16_t* ArtifactLineTypes[] = {u"CONTINUOUS",      u"CENTER",
                                                 u"ISO dash",        u"ISO dot",
                                                 u"ISO dash dot",    u"ISO dash double-dot",
                                                 u"ISO dash triple-dot", u"ISO dash long gaps"};
// Kept in ascending order, because each line's thickness is compared with that of the line before
// it.
constexpr double ArtifactWeights[] = {0.13, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0};
// The place in the list sets the column: entry i is drawn at x = 5 + 5 * i. The last checks read
// index 1 at x 5 and index 5 at x 25, so these two must not move.
constexpr uint32_t ArtifactColors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 30, 140, 250, 251, 252, 253, 254};

// Anything but pure white counts as ink, whatever its colour or shade.
bool ArtifactInk(const gfx::Bitmap& ABitmap, const gfx::Point& APixel)
{
  return ABitmap.pixel(APixel.x, APixel.y) != 0xFFFFFF;
}

// The inked pixels of a column around a row, counted outwards from it.
int ArtifactThickness(const gfx::Bitmap& ABitmap, const gfx::Point& APixel)
{
  // A white starting pixel adds nothing, but the ink next to it above and below is still counted.
  // Each direction stops at the first white pixel or at the bitmap's edge.
  int n = ArtifactInk(ABitmap, APixel) ? 1 : 0;
  for (int y = APixel.y - 1; y >= 0 && ArtifactInk(ABitmap, {APixel.x, y}); --y) ++n;
  for (int y = APixel.y + 1; y < ABitmap.height() && ArtifactInk(ABitmap, {APixel.x, y}); ++y) ++n;
  return n;
}

}  // namespace

TEST(RenderArtifact, LineTypesWeightsAndColours)
{
  TObjectPtr<TRenderTestPicture> picture(new TRenderTestPicture());
  picture->Dashed = true;
  TkvDXFConverter* document = picture->GetConverter();
  // The types have to be in the document before LTypeByName looks them up for the lines.
  AddStandardLineTypes(document, u"", false);
  document->SetLTScale(2);
  TkvDXFLayer* layer = document->LayerByName(u"0");
  const TkvColorCAD black{acIndexColor, 7, {}};
  std::vector<TkvDXFLine*> typed, weighted, coloured;
  for (std::size_t i = 0; i < std::size(ArtifactLineTypes); ++i) {
    const double y = 75 - 4.0 * i;
    TkvDXFLine* line = RenderAddLine(document, {5, y, 0}, {45, y, 0}, layer, &black);
    line->SetLineType(document->LTypeByName(ArtifactLineTypes[i]));
    // One weight for all of this column, so that its lines differ in their type alone.
    line->SetLineWeight(0.25);
    typed.push_back(line);
  }
  for (std::size_t i = 0; i < std::size(ArtifactWeights); ++i) {
    const double y = 75 - 4.0 * i;
    TkvDXFLine* line = RenderAddLine(document, {55, y, 0}, {95, y, 0}, layer, &black);
    line->SetLineWeight(ArtifactWeights[i]);
    weighted.push_back(line);
  }
  for (std::size_t i = 0; i < std::size(ArtifactColors); ++i) {
    const double x = 5 + 5.0 * i;
    const TkvColorCAD color{acIndexColor, ArtifactColors[i], {}};
    TkvDXFLine* line = RenderAddLine(document, {x, 5, 0}, {x, 35, 0}, layer, &color);
    line->SetLineWeight(0.7);
    coloured.push_back(line);
  }
  LoadConverterEntities(document);
  picture->GetExtents();

  gfx::Bitmap bitmap(800, 640);
  picture->Draw(bitmap.canvas(), {0, 0, 800, 640});
  // Written before the checks, so the picture is there to look at when one of them fails.
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / "render_linetypes_weights_colours.png");

  // Positions come from the picture's own mapping, so the checks hold no fixed pixel numbers for
  // the 800 x 640 bitmap.
  const auto pixel = [&](const TFPoint& APoint) {
    const TPoint p = picture->GetPoint(APoint);
    return gfx::Point{p.X, p.Y};
  };
  // Along each typed line: solid for CONTINUOUS, ink and gaps for the others.
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const gfx::Point from = pixel(typed[i]->GetPoint()), to = pixel(typed[i]->GetPoint1());
    int inked = 0, changes = 0;
    bool last = true;
    // Two pixels are left out at each end, which is why the solid line is expected to have its
    // length less 4: from 100 to 460 the loop visits 102 to 457, 356 pixels.
    for (int x = from.x + 2; x < to.x - 2; ++x) {
      const bool ink = ArtifactInk(bitmap, {x, from.y});
      inked += ink ? 1 : 0;
      if (ink != last) ++changes;
      last = ink;
    }
    if (i == 0) {
      EXPECT_EQ(inked, to.x - from.x - 4) << "continuous";
    } else {
      EXPECT_GT(inked, 0) << UnicodeToUtf8(ArtifactLineTypes[i]);
      // Every gap inside the line gives two changes, ink to white and back, so 6 stands for about
      // three gaps.
      EXPECT_GE(changes, 6) << UnicodeToUtf8(ArtifactLineTypes[i]);
    }
  }
  // Heavier weights draw wider lines.
  int previous = 0;
  for (std::size_t i = 0; i < weighted.size(); ++i) {
    const gfx::Point middle = pixel({75, weighted[i]->GetPoint().Y, 0});
    const int thickness = ArtifactThickness(bitmap, middle);
    // Equal thickness is allowed, since neighbouring weights can come to the same number of whole
    // pixels.
    EXPECT_GE(thickness, previous) << ArtifactWeights[i];
    previous = thickness;
  }
  // After the loop this is the thickness of the heaviest line, 2.0. Without this lower bound,
  // lines of one equal width would pass.
  EXPECT_GE(previous, 7);
  // The colours as the palette gives them.
  EXPECT_EQ(bitmap.pixel(pixel({5, 20, 0}).x, pixel({5, 20, 0}).y), 0x0000FFu);
  EXPECT_EQ(bitmap.pixel(pixel({25, 20, 0}).x, pixel({25, 20, 0}).y), 0xFF0000u);
}
