// How the SVG picture resolves the colour an entity is drawn in: its own colour, else the first of the inserts
// around it; the codes SVG uses for "no paint" and "nothing given" never reach the drawing as colour index 7.
#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "foundation/kvFunctionColors.h"
#include "SvgTestSupport.h"

namespace svg_colors_test {

struct SvgColorsCase {
  const char* Name;
  TkvColorCAD Entity;
  bool WithInsert;
  TkvColorCAD Insert;
  TColor Background;
  bool BlackMode;
  TColor Expected;
};

constexpr TColor kSvgColorsDefault = 0x111111, kSvgColorsBackground = 0xEEEEEE;

TEST(SvgColors, EntityColoursResolveThroughTheInsertsAroundThem)
{
  const TkvColorCAD byBlock = ColorCADOf(acIndexColor, 0), byLayer = ColorCADOf(acIndexColor, 256),
                    index7 = ColorCADOf(acIndexColor, 7);
  const SvgColorsCase cases[] = {
      {"own colour", ColorCADOf(acRGBColor, 0x0000FF), true, ColorCADOf(acRGBColor, 0x00FF00), kSvgColorsBackground,
       false, 0x0000FF},
      {"no paint takes the insert's", index7, true, ColorCADOf(acRGBColor, 0x00FF00), kSvgColorsBackground, false,
       0x00FF00},
      {"nothing given takes the insert's", byBlock, true, ColorCADOf(acRGBColor, 0xFF0000), kSvgColorsBackground,
       false, 0xFF0000},
      {"by layer takes the insert's", byLayer, true, ColorCADOf(acRGBColor, 0x808000), kSvgColorsBackground, false,
       0x808000},
      {"nothing anywhere is black", byBlock, true, byBlock, kSvgColorsBackground, false, kSvgColorsDefault},
      {"nothing without insert is black", byLayer, false, {}, kSvgColorsBackground, false, kSvgColorsDefault},
      {"opacity rides along", ColorCADOf(acRGBColor, 0x7F00FF00), false, {}, kSvgColorsBackground, false,
       0x7F00FF00},
      {"black is the default colour", ColorCADOf(acRGBColor, 0), false, {}, kSvgColorsBackground, false,
       kSvgColorsDefault},
      {"half-transparent black", ColorCADOf(acRGBColor, 0x7F000000), false, {}, kSvgColorsBackground, false,
       0x7F000000 | kSvgColorsDefault},
      {"white is the background", ColorCADOf(acRGBColor, 0xFFFFFF), false, {}, kSvgColorsBackground, false,
       kSvgColorsBackground},
      {"an inherited white is the background", byBlock, true, ColorCADOf(acRGBColor, 0xFFFFFF), kSvgColorsBackground,
       false, kSvgColorsBackground},
      // A white at transparency 0x1F carries the bits of the index-7 code: it stays a colour, one step more opaque.
      {"translucent white that looks like a code", ColorCADOf(acRGBColor, 0x1FFFFFFF), false, {}, 0xFFFFFF, false,
       0x1EFFFFFF},
      {"black drawing mode", ColorCADOf(acRGBColor, 0x0000FF), false, {}, kSvgColorsBackground, true,
       kSvgColorsDefault},
  };
  for (const SvgColorsCase& c : cases) {
    TkvSVGImage image;
    image.SetDefaultColor(kSvgColorsDefault);
    image.SetBackgroundColor(c.Background);
    image.SetDrawMode(c.BlackMode ? dmBlack : dmNormal);
    TkvDXFLine line;
    line.SetColorCAD(c.Entity);
    TkvDXFInsert insert;
    insert.SetColorCAD(c.Insert);
    EXPECT_EQ(image.GetEntityColor(&line, c.WithInsert ? &insert : nullptr), c.Expected) << c.Name;
  }
}

}  // namespace svg_colors_test
