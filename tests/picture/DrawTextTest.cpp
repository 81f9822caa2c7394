// Texts drawn by the picture: a width factor of 0 or blanks draw nothing, the per-character advances carry their
// fractions (ten advances of 10.1 pixels sum to 101), and in the platform-text mode a text's escapement is its
// rotation turned with the view, an attribute definition's as well; characters the substitute face of a missing SHX
// font lacks are drawn from installed faces that hold them.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"
#include "text/DXFConvTextStyles.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/MText.h"
#include "text/MVFont.h"
#include "text/TTF.h"
#include "text/TTFGlyphs.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

template <class T>
T* DrawTxAdd(TkvCADImage& APicture, const UnicodeString& AText, double ARotation, double AScale = 1)
{
  TObjectPtr<T> made(new T());
  made->SetPoint({20, 50, 0});
  made->SetHeight(8);
  made->SetText(AText);
  made->SetRotation(ARotation);
  made->SetScale(AScale);
  return dtest::DrawAdd(APicture, std::move(made));
}

int DrawTxInk(const rtest::TRenderLogCanvas& ACanvas)
{
  return ACanvas.Count("text") + ACanvas.Count("polygon") + ACanvas.Count("polyline") + ACanvas.Count("rectangle") +
         ACanvas.Count("pixel");
}

}  // namespace

TEST(DrawText, NothingForWidthFactorZeroOrBlanks)
{
  RegisterTextClasses();
  const struct {
    const char* Name;
    UnicodeString Text;
    double Scale;
    bool Drawn;
  } cases[] = {{"plain", u"Quorvex", 1, true}, {"width factor 0", u"Quorvex", 0, false}, {"blanks", u"   ", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = dtest::NewDrawPicture();
    // Loading repairs a width factor of 0 (to 1, as a read does): the text is given it once it is in the drawing.
    DrawTxAdd<TkvDXFText>(*picture, c.Text, 0)->SetScale(c.Scale);
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const auto canvas = dtest::DrawLogged(*picture);
    if (c.Drawn)
      EXPECT_GT(DrawTxInk(*canvas), 0);
    else
      EXPECT_EQ(DrawTxInk(*canvas), 0);
  }
}

// Each advance is rounded down and the dropped fractions carried: a pixel more once they pass 0.99.
TEST(DrawText, AdvancesCarryTheirFractions)
{
  TkvTextGlyph glyphs;
  glyphs.SetFontParams(u"DejaVu Sans", {});
  glyphs.LoadedW("", u"", DEFAULT_CHARSET, {}, u"DejaVu Sans");
  const TkvGlyph* h = glyphs.EnsureGlyph(u'H');
  ASSERT_NE(h, nullptr);
  const double width = h->Box().Right - h->Box().Left;
  ASSERT_GT(width, 0);
  const double k = 10.1 / width;
  const std::vector<int> advances =
      TkvCADImage::TextAdvances(glyphs, u"HHHHHHHHHH", "", ScaleMatrix(k, k, 1));
  ASSERT_EQ(advances.size(), 10u);
  int sum = 0;
  for (int a : advances) sum += a;
  EXPECT_EQ(sum, 101);
  EXPECT_EQ(advances.front(), 10);
  EXPECT_EQ(advances.back(), 11);
}

// In ttfGDI the font turns by the text's rotation and the view's turn (10 + 30 degrees on the screen), an ATTDEF's
// as a TEXT's: the glyph outlines turn with the view, and the platform text keeps their shape.
TEST(DrawText, AttdefTurnsWithTheViewAsText)
{
  RegisterTextClasses();
  for (bool attdef : {false, true}) {
    SCOPED_TRACE(attdef ? "ATTDEF" : "TEXT");
    auto picture = dtest::NewDrawPicture();
    picture->TTFMode = ttfGDI;
    picture->SetStretch(false);  // the view's angle unwarped
    if (attdef)
      DrawTxAdd<TkvDXFAttdef>(*picture, u"TAG", 10);
    else
      DrawTxAdd<TkvDXFText>(*picture, u"TAG", 10);
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    picture->Rotate(axisZ, 30);
    const auto canvas = dtest::DrawLogged(*picture);
    const auto texts = canvas->OfKind("text");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].Font.escapement, 400);
  }
}

// A text whose font rounds below two pixels is its box (a filled glyph box, or the box outlined), never text output.
TEST(DrawText, TinyTextIsDrawnAsItsBox)
{
  RegisterTextClasses();
  auto picture = dtest::NewDrawPicture();
  TObjectPtr<TkvDXFText> made(new TkvDXFText());
  made->SetPoint({20, 50, 0});
  made->SetHeight(0.1);
  made->SetText(u"Quorvex drawing");
  dtest::DrawAdd(*picture, std::move(made));
  rtest::RenderAddLine(picture->GetConverter(), {0, 0, 0}, {100, 100, 0});
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  EXPECT_EQ(canvas->Count("text"), 0);
  EXPECT_EQ(canvas->Count("polygon") + canvas->Count("rectangle") + canvas->Count("pixel"), 1);
}

// A run whose characters come out far narrower than a pixel (a long text fitted into a preview, stretched so that
// its glyphs are tall and thin) is its filled glyph box, one polygon instead of one per glyph, in every TTF mode:
// the box's pixels are inked as the glyphs ink them and nothing beside it is. A TEXT, and the run of an MTEXT
// without a width (drawn through the MTEXT's block). A text a few characters long in the same view keeps its glyphs.
TEST(DrawText, CharactersFarBelowAPixelAreDrawnAsTheBox)
{
  RegisterTextClasses();
  UnicodeString longText;
  while (longText.size() < 20000) longText += u"Quorvex long text ";
  const struct {
    const char* Name;
    bool MText;
    UnicodeString Text;
    bool AsBox;
  } cases[] = {{"TEXT", false, longText, true}, {"MTEXT", true, longText, true}, {"short TEXT", false, u"HI", false}};
  for (const auto& c : cases) {
    for (const TkvTTFMode mode : {ttfAuto, ttfGDI, ttfPolyPolygon}) {
      SCOPED_TRACE(std::string(c.Name) + ", mode " + std::to_string(static_cast<int>(mode)));
      auto picture = dtest::NewDrawPicture();
      picture->TTFMode = mode;
      TFRect box;
      if (c.MText) {
        TObjectPtr<TkvDXFMText> made(new TkvDXFMText());
        made->SetPoint({0, 10, 0});
        made->SetHeight(8);
        made->SetText(c.Text);
        box = dtest::DrawAdd(*picture, std::move(made))->GetBox();
      } else {
        TObjectPtr<TkvDXFText> made(new TkvDXFText());
        made->SetPoint({0, 0, 0});
        made->SetHeight(8);
        made->SetText(c.Text);
        box = dtest::DrawAdd(*picture, std::move(made))->GetBox();
      }
      ASSERT_FALSE(IsInvalidBox(box));
      // The view: the text's box in the middle 160 x 60 pixels of a preview's 180 x 85.
      const double dx = (box.Right - box.Left) / 16, dy = (box.Top - box.Bottom) / 5;
      dtest::DrawShow(*picture, box.Left - dx, box.Top + dy, box.Right + dx, box.Bottom - dy);
      const auto canvas = dtest::DrawLogged(*picture, 180, 85);
      if (!c.AsBox) {
        EXPECT_GT(canvas->Count("polygon") + canvas->Count("text"), 0);
        continue;
      }
      EXPECT_EQ(canvas->Count("polygon"), 1);
      EXPECT_EQ(canvas->Count("text") + canvas->Count("polyline"), 0);
      const gfx::Bitmap bitmap = dtest::DrawPixels(*picture, 180, 85);
      // The box spans x 10 .. 170 and y 12 .. 72: the glyph box fills its width and most of its height.
      EXPECT_GT(dtest::DrawInkIn(bitmap, 12, 30, 167, 55), 155 * 26 * 95 / 100);
      EXPECT_EQ(dtest::DrawInkIn(bitmap, 0, 0, 7, 84) + dtest::DrawInkIn(bitmap, 173, 0, 179, 84), 0);
      EXPECT_EQ(dtest::DrawInkIn(bitmap, 0, 0, 179, 9) + dtest::DrawInkIn(bitmap, 0, 75, 179, 84), 0);
    }
  }
}

// A style whose SHX font and big font are not on the machine draws its Chinese and Hebrew texts with the substitute
// TrueType face, and each character that face lacks from an installed face that holds it: two different characters
// ink differently, where the box glyph (platform text) or the "?" (glyph outlines) of the substitute ink alike. Both
// ways of drawing; the pictures go to build/test/artifacts/text_fallback_*.png.
TEST(DrawText, CharactersTheSubstituteLacksAreDrawnFromFacesThatHoldThem)
{
  RegisterTextClasses();
  qtest::TempDir fonts;  // searched for the SHX fonts: it holds none
  const struct {
    const char* Name;
    char16_t A, B;
  } pairs[] = {{"chinese", u'\u4E2D', u'\u6587'}, {"hebrew", u'\u05D0', u'\u05E9'}};
  const struct {
    const char* Name;
    TkvTTFMode Mode;
  } modes[] = {{"text", ttfAuto}, {"outlines", ttfPolyPolygon}};
  constexpr int Width = 200, Height = 100;
  for (const auto& m : modes)
    for (const auto& p : pairs) {
      SCOPED_TRACE(std::string(m.Name) + " " + p.Name);
      auto picture = dtest::NewDrawPictureSearching(fonts.Path());
      picture->TTFMode = m.Mode;
      TkvDXFConverter* doc = picture->GetConverter();
      TkvDXFStyle* style = doc->StyleByName(u"CJK");
      style->SetPrimaryFont(u"nosuch.shx");
      style->SetBigFont(u"nosuchbig.shx");
      doc->Loads(style);
      for (const auto& [x, c] : {std::pair{10.0, p.A}, std::pair{110.0, p.B}}) {
        TObjectPtr<TkvDXFText> made(new TkvDXFText());
        made->SetPoint({x, 25, 0});
        made->SetHeight(55);
        made->SetStyle(style);
        made->SetText(UnicodeString(1, c));
        dtest::DrawAdd(*picture, std::move(made));
      }
      dtest::DrawShow(*picture, 0, Height, Width, 0);
      const gfx::Bitmap bitmap = dtest::DrawPixels(*picture, Width, Height);
      gfx::WritePng(bitmap, qtest::ArtifactsDir() / ("text_fallback_" + std::string(m.Name) + "_" + p.Name + ".png"));
      const int inkA = dtest::DrawInkIn(bitmap, 0, 0, Width / 2 - 1, Height - 1);
      const int inkB = dtest::DrawInkIn(bitmap, Width / 2, 0, Width - 1, Height - 1);
      ASSERT_GT(inkA, 100);
      ASSERT_GT(inkB, 100);
      // The second character against the first, 100 units to the right, at the shift of up to 3 pixels that
      // matches them best: identical glyphs differ in a few pixels at most.
      int fewest = Width * Height;
      for (int sy = -3; sy <= 3; ++sy)
        for (int sx = -3; sx <= 3; ++sx) {
          int differ = 0;
          for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width / 2; ++x) {
              const int bx = x + Width / 2 + sx, by = y + sy;
              const bool b = bx >= 0 && bx < Width && by >= 0 && by < Height && bitmap.pixel(bx, by) != 0xFFFFFF;
              differ += (bitmap.pixel(x, y) != 0xFFFFFF) != b;
            }
          fewest = std::min(fewest, differ);
        }
      EXPECT_GT(fewest, std::max(inkA, inkB) / 3);
    }
}
