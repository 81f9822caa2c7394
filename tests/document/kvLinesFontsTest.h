// Fonts and styles for the tests of dash patterns with text and shape elements: a small SHX text font and shape file
// written by the test, the document-side font list, and a text style that gives the pattern what it reads.
#pragma once

#include <filesystem>
#include <memory>

#include "document/DXFConv.h"
#include "document/kvLines.h"
#include "support/TestSupport.h"
#include "text/SHX.h"

namespace ltest {

// A text style of the STYLE table as far as patterns read it.
class TTestTextStyle : public TkvDXFPenTableItem, public IkvTextStyleFonts {
public:
  KV_DECLARE_CLASS()
  double FixedHeight = 0;
  UnicodeString PrimaryFont = u"txt";
  UnicodeString BigFont;
  UnicodeString FontName;
  TmvFontStyles FontStyle;
  TkvTextStyle* SHXStyle = nullptr;
  bool Backward = false;
  bool UpsideDown = false;

  double GetFixedHeight() const override { return FixedHeight; }
  const UnicodeString& GetPrimaryFont() const override { return PrimaryFont; }
  const UnicodeString& GetBigFont() const override { return BigFont; }
  const UnicodeString& GetFontName() const override { return FontName; }
  TmvFontStyles GetFontStyle() const override { return FontStyle; }
  TkvTextStyle* GetSHXStyle() const override { return SHXStyle; }
  bool GetBackward() const override { return Backward; }
  bool GetUpsideDown() const override { return UpsideDown; }
};

// The test fonts in a folder of their own, a font list over it, and a STYLE table of test styles:
// - "ltfont.shx", a text font with above 8 and below 2: "I" a bar at x = 2 from 0 to 8 (advance 4), "L" (advance
//   6), "C" a half circle of radius 4 about (4, 4) on the left (advance 6), "?" a short bar;
// - "ltshapes.shx", a shape file: shape 1 "BOX" a square of side 2 from the origin, shape 2 "TICK" a bar from
//   (0, -1) to (0, 1).
// Styles: "LT" (the text font, bound in the font list), "SHAPES" (the shape file, registered as a shape style) and
// "TT" (the TrueType face "DejaVu Sans").
struct TFontsFixture {
  qtest::TempDir Dir;
  std::unique_ptr<TkvSHXFontList> List;
  TObjectPtr<TkvDXFTable> Styles;
  TTestTextStyle* Text = nullptr;
  TTestTextStyle* Shapes = nullptr;
  TTestTextStyle* TrueType = nullptr;
  TkvLinesFonts Fonts;

  TFontsFixture();
  // A new style in the table.
  TTestTextStyle* AddStyle(const UnicodeString& AName);
};

// A text element of the pattern.
std::unique_ptr<TkvLTypeElement> TextElement(TkvDXFEntity* AStyle, const UnicodeString& AText, double ADash,
                                             double AScale, double AXOffset = 0, double AYOffset = 0,
                                             double ARotation = 0, bool AAbsolute = false);
// A shape element of the pattern.
std::unique_ptr<TkvLTypeElement> ShapeElement(TkvDXFEntity* AStyle, uint16_t ANumber, double ADash, double AScale,
                                              double AXOffset = 0, double AYOffset = 0, double ARotation = 0);

}  // namespace ltest
