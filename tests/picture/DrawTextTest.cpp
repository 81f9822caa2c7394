// Texts drawn by the picture: a width factor of 0 or blanks draw nothing, the per-character advances carry their
// fractions (ten advances of 10.1 pixels sum to 101), and in the platform-text mode a text's escapement is its
// rotation turned with the view, an attribute definition's as well.
#include <cmath>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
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
    DrawTxAdd<TkvDXFText>(*picture, c.Text, 0, c.Scale);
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
