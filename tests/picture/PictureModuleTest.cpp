// The picture module's start-up: the palette, the gradient-fill entry and its fallback, the default dash pattern.
#include <gtest/gtest.h>

#include "document/kvLines.h"
#include "picture/PictureModule.h"
#include "platform/gfx/RasterCanvas.h"

namespace picture_module_test {

using gfx::RGB;

// Vertex channels have 16 bits with the colour in the high byte, so 255 becomes 0xFF00. Without
// the shift the colours would come out as nearly black.
TkvTriVertex ModuleVertex(int x, int y, gfx::TColor c) {
  TkvTriVertex v;
  v.x = x;
  v.y = y;
  v.Red = static_cast<uint16_t>(gfx::GetRValue(c) << 8);
  v.Green = static_cast<uint16_t>(gfx::GetGValue(c) << 8);
  v.Blue = static_cast<uint16_t>(gfx::GetBValue(c) << 8);
  return v;
}

// The palette is a cube of six levels per channel, 51 apart, with red running fastest: index = red
// + 6 * green + 36 * blue. The last entry is 215 = 5 + 30 + 180, which is white.
TEST(PictureModule, SafePalette) {
  EXPECT_EQ(SafePalette.palVersion, 0x300);
  EXPECT_EQ(SafePalette.palNumEntries, 216);
  const auto& e = SafePalette.palPalEntry;
  EXPECT_EQ(e[0], (TkvPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(e[215], (TkvPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(e[1], (TkvPaletteEntry{51, 0, 0, 0}));
  EXPECT_EQ(e[6], (TkvPaletteEntry{0, 51, 0, 0}));
  EXPECT_EQ(e[36], (TkvPaletteEntry{0, 0, 51, 0}));
  EXPECT_EQ(e[100], (TkvPaletteEntry{4 * 51, 4 * 51, 2 * 51, 0}));  // 100 = 4 + 6 * 4 + 36 * 2
}

// The fallback draws no gradient: the rectangle between the two vertices gets the first vertex's
// colour. Right and bottom edges are excluded, so (9, 9) is filled while column 10 and row 10 stay
// white.
TEST(PictureModule, GradientFillFallbackFillsTheFirstVertexRectangle) {
  gfx::RasterCanvas c(20, 20);
  const TkvTriVertex two[2] = {ModuleVertex(0, 0, RGB(255, 0, 0)), ModuleVertex(10, 10, RGB(0, 0, 255))};
  const TkvGradientRect mesh{0, 1};
  EXPECT_TRUE(GradientFillFallback(c, two, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(c.pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.pixel(9, 9), RGB(255, 0, 0));
  EXPECT_EQ(c.pixel(10, 9), gfx::clWhite);
  EXPECT_EQ(c.pixel(9, 10), gfx::clWhite);
  EXPECT_EQ(c.brush().color, gfx::clWhite) << "the canvas's brush is put back";

  gfx::RasterCanvas one(20, 20);
  // The mesh names vertex 1, but the count given is 1, so index 0 is the last allowed. The call
  // refuses before it draws.
  EXPECT_FALSE(GradientFillFallback(one, two, 1, &mesh, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(one.pixel(0, 0), gfx::clWhite);
}

TEST(PictureModule, StartUpBindsTheCanvasGradientFill) {
  InitializePictureModule();
  InitializePictureModule();  // once is enough; again changes nothing
  ASSERT_EQ(GradientFillEntry(), &CanvasGradientFill);

  // A vertical gradient: the upper vertex's colour at the top, the lower one's at the bottom.
  gfx::RasterCanvas c(10, 101);
  // The rectangle covers rows 0 to 100 and columns 0 to 3. Row 50 lies about halfway, near red 100
  // and green 50; the last row stops just short of the full 200, hence the limit of 197.
  const TkvTriVertex v[2] = {ModuleVertex(0, 0, RGB(0, 0, 0)), ModuleVertex(4, 101, RGB(200, 100, 0))};
  const TkvGradientRect mesh{0, 1};
  EXPECT_TRUE(GradientFillEntry()(c, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
  EXPECT_LE(gfx::GetRValue(c.pixel(2, 0)), 2u);
  EXPECT_GE(gfx::GetRValue(c.pixel(2, 100)), 197u);
  EXPECT_NEAR(double(gfx::GetRValue(c.pixel(2, 50))), 100.0, 3.0);
  EXPECT_NEAR(double(gfx::GetGValue(c.pixel(2, 50))), 50.0, 3.0);
  EXPECT_EQ(c.pixel(4, 50), gfx::clWhite) << "the rectangle ends at the lower vertex's x";

  // Refused, drawing nothing: another mode, a vertex that is not there, no mesh.
  gfx::RasterCanvas untouched(10, 10);
  // With two vertices the valid indexes are 0 and 1, so 2 is the first one out of range.
  const TkvGradientRect outside{0, 2};
  EXPECT_FALSE(CanvasGradientFill(untouched, v, 2, &mesh, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_FALSE(CanvasGradientFill(untouched, v, 2, &outside, 1, GRADIENT_FILL_RECT_V));
  EXPECT_FALSE(CanvasGradientFill(untouched, v, 2, nullptr, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(untouched.pixel(1, 1), gfx::clWhite);
}

// Initializes the module itself, so the test also passes when it is run alone. The default pattern
// is one shared object: both calls must give the same address.
TEST(PictureModule, DefaultSolidLines) {
  InitializePictureModule();
  const TkvLines& solid = DefaultSolidLines();
  EXPECT_EQ(&solid, &DefaultSolidLines());
  EXPECT_TRUE(solid.IsSolid());
  EXPECT_EQ(solid.ElementsCount(), 0);
  // Laid along a segment, a solid pattern gives the segment itself.
  TFPointList dashes;
  solid.Line(TFPoint{0, 0, 0}, TFPoint{10, 0, 0}, &dashes);
  // Just the two end points: nothing is cut out of the segment.
  ASSERT_EQ(dashes.Count(), 2);
  EXPECT_EQ(dashes[1].X, 10.0);
}

}  // namespace picture_module_test
