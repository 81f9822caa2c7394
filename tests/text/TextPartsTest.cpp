// The parts of a text made on demand: the font object (made from the text's face, style, character set and colour
// when first asked for) and the part for what few texts set (extrusion, width factor, oblique angle); both must
// show what was set before they were made and survive a copy from and onto a text with and without them.
#include <cmath>

#include <gtest/gtest.h>

#include "TextTestDocument.h"
#include "foundation/kvFunctionColors.h"
#include "text/MVFont.h"

using texttest::TTextDocument;

TEST(TextParts, FontObjectCarriesWhatWasSetBeforeAndAfterItIsMade)
{
  TTextDocument d;
  TkvDXFStyle* bold = d.AddStyle(u"BOLD", u"DejaVuSans.ttf");
  bold->SetFontName(u"DejaVu Sans");
  bold->SetFontStyle({fmBold, fmUpward});
  TkvDXFText* text = d.AddText(u"HI", nullptr, {0, 0, 0}, 2);
  const TkvColorCAD green{acIndexColor, 3, {}};
  text->SetColorCAD(green);
  text->SetStyleAndFont(bold);
  TmvExtFont& font = text->GetFont();
  EXPECT_EQ(font.Name(), u"DejaVu Sans");
  EXPECT_EQ(font.Style(), TmvFontStyles({fmBold, fmUpward}));
  EXPECT_EQ(font.Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(font.Color(), ColorCADToColor(green));
  // Once made, the object is the text's font: the text's setters reach it, and what callers set on it stays.
  text->SetFontName(u"romans.shx");
  EXPECT_EQ(&text->GetFont(), &font);
  EXPECT_EQ(font.Name(), u"romans");
  font.SetStyle({fmItalic});
  text->SetColorCAD({acIndexColor, 1, {}});
  EXPECT_EQ(text->GetFont().Style(), TmvFontStyles({fmItalic}));
  EXPECT_EQ(font.Color(), ColorCADToColor({acIndexColor, 1, {}}));

  // A style that asks for upward and downward at once keeps neither, with or without the object.
  bold->SetFontStyle({fmUpward, fmDownward});
  TkvDXFText* fresh = d.AddText(u"HI", nullptr, {0, 0, 0}, 2);
  fresh->SetStyleAndFont(bold);
  EXPECT_EQ(fresh->GetFont().Style(), TmvFontStyles());
}

TEST(TextParts, FontCopiesBetweenTextsWithAndWithoutTheObject)
{
  TTextDocument d;
  TkvDXFText* plain = d.AddText(u"A", nullptr, {0, 0, 0}, 2);
  plain->SetFontName(u"romans.shx");
  plain->SetColorCAD({acIndexColor, 5, {}});
  // Without objects on either side.
  TkvDXFText* copy = d.AddText(u"B", nullptr, {0, 0, 0}, 2);
  copy->AssignEntity(plain);
  EXPECT_EQ(copy->GetFontName(), u"romans");
  EXPECT_EQ(copy->GetFont().Color(), ColorCADToColor({acIndexColor, 5, {}}));
  // From a text whose object holds more than the text's fields: the copy's object holds it too.
  TkvDXFText* drawn = d.AddText(u"C", nullptr, {0, 0, 0}, 2);
  drawn->GetFont().SetHeight(-20);
  drawn->GetFont().SetCharset(ANSI_CHARSET);
  TkvDXFText* second = d.AddText(u"D", nullptr, {0, 0, 0}, 2);
  second->AssignEntity(drawn);
  EXPECT_EQ(second->GetFont().Height(), -20);
  EXPECT_EQ(second->GetFont().Charset(), ANSI_CHARSET);
  // Onto a text that has an object, from one without.
  second->AssignEntity(plain);
  EXPECT_EQ(second->GetFont().Name(), u"romans");
  EXPECT_EQ(second->GetFont().Charset(), DEFAULT_CHARSET);
}

TEST(TextParts, RarelySetValuesKeepTheirBitsAndCopy)
{
  TTextDocument d;
  TkvDXFText* text = d.AddText(u"HI", d.Standard, {0, 0, 0}, 2);
  EXPECT_EQ(text->GetScale(), 1);
  EXPECT_EQ(text->GetObliqueAngle(), 0);
  EXPECT_EQ(text->GetExtrusion(), (TFPoint{0, 0, 1}));
  EXPECT_TRUE(text->GetSHXUnicodeText().empty());
  // A value equal to the default but for its sign is kept as set (writers print "-0.0").
  text->SetExtrusion({-0.0, 0, 1});
  EXPECT_TRUE(std::signbit(text->GetExtrusion().X));
  text->SetScale(0.75);
  text->SetObliqueAngle(15);
  EXPECT_EQ(text->GetScale(), 0.75);
  EXPECT_EQ(text->GetObliqueAngle(), 15);

  // A copy takes the values; a copy from a text that has none of them brings the defaults back.
  TkvDXFText* copy = d.AddText(u"X", d.Standard, {0, 0, 0}, 2);
  copy->AssignEntity(text);
  EXPECT_EQ(copy->GetScale(), 0.75);
  EXPECT_EQ(copy->GetObliqueAngle(), 15);
  EXPECT_TRUE(std::signbit(copy->GetExtrusion().X));
  TkvDXFText* plain = d.AddText(u"Y", d.Standard, {0, 0, 0}, 2);
  copy->AssignEntity(plain);
  EXPECT_EQ(copy->GetScale(), 1);
  EXPECT_EQ(copy->GetObliqueAngle(), 0);
  EXPECT_FALSE(std::signbit(copy->GetExtrusion().X));
  EXPECT_EQ(copy->GetExtrusion(), (TFPoint{0, 0, 1}));
}
