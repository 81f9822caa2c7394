// SVG property sets: what each set holds, the mask, the defaults, copying between sets, the colour codes and the
// colour-with-opacity rule.
#include <gtest/gtest.h>

#include <memory>

#include "formats/SVGProperties.h"

namespace svg_properties_test {

TEST(SvgProperties, DefaultsOfAFreshSet)
{
  std::unique_ptr<TsvgPropertiesBase> p(SvgCreateProperties(3));
  EXPECT_EQ(p->Display(), 0);
  EXPECT_EQ(p->Visibility(), 0);
  EXPECT_FLOAT_EQ(p->Opacity(), 1.0f);
  EXPECT_FLOAT_EQ(p->FontSize(), 12.0f);
  EXPECT_EQ(p->FillColor(), TkvFillColor::OfColor(0));
  EXPECT_FLOAT_EQ(p->FillOpacity(), 1.0f);
  EXPECT_EQ(p->StrokeColor(), kvSvgColorNone);
  EXPECT_DOUBLE_EQ(p->StrokeWidth(), 1.0);
  EXPECT_EQ(p->FontFamily(), u"Arial");
  EXPECT_EQ(p->StrokeDashArray(), nullptr);
  EXPECT_TRUE(p->Mask().Empty());
}

TEST(SvgProperties, EachKindHoldsItsOwnSet)
{
  std::unique_ptr<TsvgPropertiesBase> penBrush(SvgCreateProperties(1));
  std::unique_ptr<TsvgPropertiesBase> font(SvgCreateProperties(2));
  std::unique_ptr<TsvgPropertiesBase> full(SvgCreateProperties(0));
  EXPECT_NE(dynamic_cast<TsvgPropertiesPenBrush*>(penBrush.get()), nullptr);
  EXPECT_NE(dynamic_cast<TsvgPropertiesFont*>(font.get()), nullptr);
  EXPECT_NE(dynamic_cast<TsvgProperties*>(full.get()), nullptr);

  // a pen-brush set keeps no font, a font set keeps no fill opacity or line cap
  penBrush->SetFontFamily(u"Courier");
  penBrush->SetStrokeLineCap(2);
  EXPECT_EQ(penBrush->FontFamily(), u"Arial");
  EXPECT_EQ(penBrush->StrokeLineCap(), 2);
  font->SetFillOpacity(0.25f);
  font->SetStrokeLineCap(2);
  font->SetFontFamily(u"Courier");
  font->SetStrokeWidth(3);
  EXPECT_FLOAT_EQ(font->FillOpacity(), 1.0f);
  EXPECT_EQ(font->StrokeLineCap(), 0);
  EXPECT_EQ(font->FontFamily(), u"Courier");
  EXPECT_DOUBLE_EQ(font->StrokeWidth(), 3);

  // the mask holds only what the set can hold
  TkvPropertiesMasks all;
  for (int i = pmDisplay; i <= pmTextDecoration; ++i) all.Include(static_cast<TkvPropertiesMask>(i));
  penBrush->SetMask(all);
  EXPECT_TRUE(penBrush->Has(pmStrokeDashArray));
  EXPECT_FALSE(penBrush->Has(pmFontFamily));
  font->Include(pmFillOpacity);
  EXPECT_FALSE(font->Has(pmFillOpacity));
  font->Include(pmFillColor);
  EXPECT_TRUE(font->Has(pmFillColor));
  std::unique_ptr<TsvgPropertiesBase> base(new TsvgPropertiesBase());
  base->SetMask(all);
  EXPECT_EQ(base->Mask(), (TkvPropertiesMasks{pmDisplay, pmFontSize, pmVectorEffect, pmVisibility, pmOpacity}));
}

TEST(SvgProperties, MiterLimitAndStrokeOpacityAreNeverKept)
{
  for (int kind : {0, 1, 2}) {
    std::unique_ptr<TsvgPropertiesBase> p(SvgCreateProperties(kind));
    p->SetStrokeMiterlimit(10);
    p->SetStrokeOpacity(0.5f);
    p->Include(pmStrokeMiterlimit);
    p->Include(pmStrokeOpacity);
    EXPECT_FLOAT_EQ(p->StrokeMiterlimit(), 4.0f) << kind;
    EXPECT_FLOAT_EQ(p->StrokeOpacity(), 1.0f) << kind;
    EXPECT_TRUE(p->Mask().Empty()) << kind;
  }
}

TEST(SvgProperties, TheFillRuleIsKeptByTheSetsThatFill)
{
  // Shapes and containers keep it (any stored value other than 1 reads as nonzero); the text set does not.
  struct Case {
    int Kind, Given, Expected;
    bool Masked;
  };
  for (const Case& c : {Case{1, 1, 1, true}, Case{0, 1, 1, true}, Case{1, 7, 0, true}, Case{2, 1, 0, false}}) {
    std::unique_ptr<TsvgPropertiesBase> p(SvgCreateProperties(c.Kind));
    EXPECT_EQ(p->FillRule(), 0) << c.Kind;
    p->SetFillRule(static_cast<uint8_t>(c.Given));
    p->Include(pmFillRule);
    EXPECT_EQ(p->FillRule(), c.Expected) << c.Kind << " " << c.Given;
    EXPECT_EQ(p->Has(pmFillRule), c.Masked) << c.Kind;
    std::unique_ptr<TsvgPropertiesBase> copy(p->Create());
    copy->Assign(*p);
    EXPECT_EQ(copy->FillRule(), c.Expected) << c.Kind;
  }
}

TEST(SvgProperties, AssignCopiesFieldsAndMaskOfTheSameKind)
{
  TsvgProperties src;
  src.SetFillColor(TkvFillColor::OfColor(0x0000FF));
  src.SetStrokeWidth(2.5);
  src.SetFontFamily(u"Times");
  src.SetFontStyles({fmBold, fmItalic});
  src.SetOpacity(0.5f);
  src.SetDisplay(kvSvgDisplayNone);
  src.SetMask({pmFillColor, pmFontFamily, pmOpacity});

  TsvgProperties full;
  full.Assign(src);
  EXPECT_EQ(full.FillColor().Color, 0x0000FFu);
  EXPECT_DOUBLE_EQ(full.StrokeWidth(), 2.5);
  EXPECT_EQ(full.FontFamily(), u"Times");
  EXPECT_EQ(full.FontStyles(), (TmvFontStyles{fmBold, fmItalic}));
  EXPECT_EQ(full.Display(), kvSvgDisplayNone);
  EXPECT_EQ(full.Mask(), src.Mask());

  // a pen-brush target takes the fill and stroke, and the mask bits it can hold
  TsvgPropertiesPenBrush penBrush;
  penBrush.Assign(src);
  EXPECT_EQ(penBrush.FillColor().Color, 0x0000FFu);
  EXPECT_EQ(penBrush.Mask(), (TkvPropertiesMasks{pmFillColor, pmOpacity}));

  // a font set is not a pen-brush set: only the base fields come over
  TsvgPropertiesFont font;
  font.Assign(src);
  EXPECT_FLOAT_EQ(font.Opacity(), 0.5f);
  EXPECT_EQ(font.FontFamily(), u"Arial");
  EXPECT_EQ(font.FillColor().Color, 0u);

  // Create gives a fresh set of the same kind
  std::unique_ptr<TsvgPropertiesBase> fresh(font.Create());
  EXPECT_NE(dynamic_cast<TsvgPropertiesFont*>(fresh.get()), nullptr);
}

TEST(SvgProperties, ColourCodesAndOpacity)
{
  EXPECT_FALSE(SvgIsPlainColor(kvSvgColorNone));
  EXPECT_FALSE(SvgIsPlainColor(kvSvgColorNotGiven));
  EXPECT_FALSE(SvgIsPlainColor(kvSvgColorByLayer));
  EXPECT_TRUE(SvgIsPlainColor(0x00FFFFFF));
  EXPECT_TRUE(TkvFillColor::OfColor(kvSvgColorNone).IsNone());
  EXPECT_FALSE(TkvFillColor::OfStyle(nullptr).IsNone());

  struct {
    double Opacity;
    uint32_t Top;
  } cases[] = {{1.0, 0}, {2.0, 0}, {0.5, 127}, {0.999, 0}, {0.25, 191}, {0.0, 0xFF}, {-1.0, 0xFF}};
  for (const auto& c : cases)
    EXPECT_EQ(SvgColorWithOpacity(0xAB123456, c.Opacity), (c.Top << 24) | 0x123456u) << c.Opacity;
}

}  // namespace svg_properties_test
