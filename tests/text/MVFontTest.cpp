/*
 * Sets flags and sizes on TmvFont and TmvExtFont through their setters, then reads back what
 * FillLogFont, Handle or the getters make of them. The setters' order matters: the outcome of
 * asking for a style can depend on the style before it, and a new name resets the extra values.
 * The last test leaves fonts aside and checks how a picture's proportions fill in a target's zero
 * width or height.
 */
#include "text/MVFont.h"

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include "TTFTestFonts.h"

TEST(MVFont, UpwardAndDownwardExcludeEachOther)
{
  // Current is set first because it decides the conflict: with upward on, asking for both
  // directions leaves downward, the one just added. With neither on, nothing tells which is new,
  // so both go.
  struct Case {
    TmvFontStyles Current, Asked, Expected;
    const char* Why;
  };
  const Case cases[] = {
      {{fmUpward}, {fmUpward, fmDownward}, {fmDownward}, "the newly added downward wins"},
      {{fmDownward, fmBold}, {fmUpward, fmDownward, fmBold}, {fmUpward, fmBold}, "the newly added upward wins"},
      {{}, {fmUpward, fmDownward}, {}, "neither set before: both dropped"},
      {{fmItalic}, {fmUpward, fmDownward, fmUnderline}, {fmUnderline}, "only the pair is dropped"},
      {{}, {fmCondensed, fmStrikeOut}, {fmCondensed, fmStrikeOut}, "other flags as asked"},
  };
  for (const Case& c : cases) {
    TmvFont font;
    font.SetStyle(c.Current);
    font.SetStyle(c.Asked);
    EXPECT_EQ(font.Style(), c.Expected) << c.Why;
  }

  TmvFont font;
  int changes = 0;
  font.SetOnChange([&](TmvFont&) { ++changes; });
  // The first call counts 1, the repeat counts 0, and asking for both resolves to downward, a real
  // change, which makes 2.
  font.SetStyle({fmUpward});
  font.SetStyle({fmUpward});
  font.SetStyle({fmUpward, fmDownward});
  EXPECT_EQ(changes, 2) << "a style equal to the current one changes nothing";
}

TEST(MVFont, LogicalFontRecord)
{
  // Angles are in tenths of a degree, so upward gives 900 and downward 2700. The face name is cut
  // to its first 30 characters.
  TmvFont font;
  font.SetName(u"A face name longer than thirty characters in all");
  font.SetHeight(-20);
  font.SetCharset(ANSI_CHARSET);
  font.SetPitch(fpFixed);
  font.SetStyle({fmBold, fmUpward, fmItalic, fmUnderline, fmStrikeOut});
  TLogFont lf;
  font.FillLogFont(lf);
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(lf.lfWidth, 0);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfOrientation, 900);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
  EXPECT_EQ(lf.lfPitchAndFamily, 1);
  EXPECT_EQ(lf.lfFaceName, u"A face name longer than thirty");

  // The same record is filled again, so values left from the first fill, such as weight 700 and
  // italic 1, must be overwritten rather than merely added to.
  font.SetStyle({fmDownward});
  font.SetPitch(fpVariable);
  font.SetName(u"");  // ignored
  font.FillLogFont(lf);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfEscapement, 2700);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfPitchAndFamily, 2);
  EXPECT_EQ(lf.lfFaceName, u"A face name longer than thirty");
}

TEST(MVFont, CondensedWidthIsTwoThirdsOfTheFacesAverageWidth)
{
  // The face's own numbers, read here with FreeType.
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, ttftest::FontFile("DejaVuSans.ttf").c_str(), 0, &face), 0);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  ASSERT_TRUE(os2);
  // The numbers are copied out here because the table belongs to the face and is gone after
  // FT_Done_Face.
  const double avg = os2->xAvgCharWidth, cell = os2->usWinAscent + os2->usWinDescent;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  TmvExtFont font;
  font.SetName(u"DejaVu Sans");
  font.SetHeight(-5472);
  font.SetStyle({fmCondensed});
  TLogFont lf;
  font.FillLogFont(lf);
  // The height is divided by the cell height (ascent plus descent), not by the em size. The large
  // height keeps rounding from hiding a wrong ratio.
  EXPECT_EQ(lf.lfWidth, int(std::lround(5472 * avg * 2 / (3 * cell))));
  EXPECT_EQ(font.CondensedWidth(), lf.lfWidth);
  font.SetWidth(77);
  font.FillLogFont(lf);
  EXPECT_EQ(lf.lfWidth, 77) << "an explicit width replaces the condensed one";
}

TEST(MVExtFont, ExtraValues)
{
  TmvExtFont font;
  font.SetName(u"Arial");
  // Angles wrap at 3600 but keep their sign: 4000 becomes 400 and -4000 becomes -400. In the
  // logical font -400 turns into 3200, and it outranks the 900 of fmUpward.
  font.SetEscapement(4000);
  EXPECT_EQ(font.Escapement(), 400);
  EXPECT_EQ(font.Orientation(), 400) << "the orientation followed the escapement";
  EXPECT_FALSE(font.StoreOrientation());
  font.SetEscapement(-4000);
  EXPECT_EQ(font.Escapement(), -400);
  EXPECT_EQ(font.Orientation(), -400);
  TLogFont lf;
  font.SetStyle({fmBold, fmUpward});
  font.FillLogFont(lf);
  EXPECT_EQ(lf.lfEscapement, 3200);
  EXPECT_EQ(lf.lfOrientation, 3200);
  EXPECT_EQ(lf.lfWeight, 700);

  font.SetOrientation(7300);
  EXPECT_EQ(font.Orientation(), 100);
  EXPECT_TRUE(font.StoreOrientation());
  font.SetEscapement(450);
  EXPECT_EQ(font.Orientation(), 100) << "an orientation of its own stays";
  font.SetWeight(300);
  font.SetWidth(50);
  font.FillLogFont(lf);
  EXPECT_EQ(lf.lfWeight, 300);
  EXPECT_EQ(lf.lfWidth, 50);
  EXPECT_EQ(lf.lfEscapement, 450);
  EXPECT_EQ(lf.lfOrientation, 100);

  font.SetName(u"");
  EXPECT_EQ(font.Width(), 50) << "an empty name is ignored";
  font.SetName(u"Arial");
  EXPECT_EQ(font.Width(), 0) << "setting the name resets the extra values";
  EXPECT_EQ(font.Weight(), 0);
  EXPECT_EQ(font.Escapement(), 0);
  EXPECT_EQ(font.Orientation(), 0);
  font.SetName(UnicodeString(200, u'x'));
  EXPECT_EQ(font.Name().size(), 115u);
  // The 13 characters include an embedded null, at which the name ends.
  font.SetName(UnicodeString(u"Arial\0Padding", 13));
  EXPECT_EQ(font.Name(), u"Arial");
}

TEST(MVFont, HandleIsBuiltOnceAndDroppedByChanges)
{
  TmvExtFont font;
  font.SetName(u"DejaVu Sans");
  font.SetHeight(30);
  font.SetStyle({fmBold, fmUnderline});
  font.SetColor(gfx::RGB(200, 0, 0));
  // Kept as -900 in the font, this reaches the handle as 3600 - 900 = 2700.
  font.SetEscapement(-900);
  EXPECT_FALSE(font.HandleAllocated());
  const gfx::FontDesc d = font.Handle();
  EXPECT_TRUE(font.HandleAllocated());
  EXPECT_EQ(d.face, u"DejaVu Sans");
  EXPECT_EQ(d.height, 30);
  EXPECT_TRUE(d.bold);
  EXPECT_TRUE(d.underline);
  EXPECT_FALSE(d.italic);
  EXPECT_EQ(d.escapement, 2700);
  EXPECT_EQ(d.color, gfx::RGB(200, 0, 0));
  font.SetColor(gfx::RGB(0, 0, 200));
  EXPECT_TRUE(font.HandleAllocated()) << "the colour is not part of the logical font";
  EXPECT_EQ(font.Handle().color, gfx::RGB(0, 0, 200));
  font.SetHeight(31);
  EXPECT_FALSE(font.HandleAllocated());
  font.HandleNeeded();
  EXPECT_EQ(font.Handle().height, 31);

  TmvExtFont copy;
  copy.Assign(font);
  EXPECT_EQ(copy.Escapement(), -900);
  EXPECT_EQ(copy.Handle(), font.Handle());
}

TEST(MVFont, SizesPictureTargetsInProportion)
{
  gfx::Bitmap picture(200, 100, gfx::pf8bit);
  picture.setPalette({gfx::clBlack, gfx::clWhite});
  struct Case {
    int W, H, ExpectedW, ExpectedH;
  };
  // A zero side follows from the other: width 50 on a 200 by 100 picture gives height 25. Two
  // zeros take the picture's size, and two given sides stay even when out of proportion.
  const Case cases[] = {{0, 0, 200, 100}, {50, 0, 50, 25}, {0, 30, 60, 30}, {40, 40, 40, 40}, {0, 1, 2, 1}};
  for (const Case& c : cases) {
    gfx::Metafile target(c.W, c.H);
    EXPECT_FALSE(SizeGraphicTarget(picture, target));
    EXPECT_EQ(target.width(), c.ExpectedW) << c.W << "x" << c.H;
    EXPECT_EQ(target.height(), c.ExpectedH) << c.W << "x" << c.H;
  }
  gfx::Bitmap bitmap;
  EXPECT_FALSE(SizeGraphicTarget(picture, bitmap));
  EXPECT_EQ(bitmap.width(), 200);
  EXPECT_EQ(bitmap.palette(), picture.palette()) << "a bitmap takes a bitmap's palette";
  gfx::Bitmap empty;
  gfx::Metafile target(10, 10);
  EXPECT_TRUE(SizeGraphicTarget(empty, target));
  EXPECT_EQ(target.width(), 0);

  gfx::Bitmap twoColours(2, 1);
  twoColours.setPixel(0, 0, gfx::RGB(255, 0, 0));
  twoColours.setPixel(1, 0, gfx::RGB(0, 0, 255));
  // Each source pixel covers four columns, so column 1 is red and column 6 blue.
  gfx::Bitmap stretched(8, 4);
  StretchGraphicToBitmap(twoColours, stretched);
  ASSERT_EQ(stretched.height(), 4);
  EXPECT_EQ(stretched.pixel(1, 2), gfx::RGB(255, 0, 0));
  EXPECT_EQ(stretched.pixel(6, 2), gfx::RGB(0, 0, 255));
  gfx::Metafile metafile(0, 8);
  StretchGraphicToMetafile(twoColours, metafile);
  EXPECT_EQ(metafile.width(), 16);
  EXPECT_FALSE(metafile.records().empty());
}
