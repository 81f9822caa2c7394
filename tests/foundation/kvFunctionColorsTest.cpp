/*
 * Checks the conversions between palette indexes, packed colour values, the CAD colour record and
 * their text forms, and also the line weight codes. A packed value holds red in the lowest byte,
 * while the text forms are in RRGGBB order, so many expected numbers look reversed. Special codes
 * for by-layer, by-block and index 7 travel through the same functions as plain colours and must
 * come back unchanged. The cases are literal tables or single calls, with round trips where a
 * value is written and read again.
 */
#include "foundation/kvFunctionColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
constexpr TColor Red = 0x0000FF, White = 0xFFFFFF;

// Compares all three fields, so leaving out the album argument asserts that there is no album
// name.
void ExpectColor(const TkvColorCAD& c, TkvActiveColor active, uint32_t color, const UnicodeString& album = {})
{
  EXPECT_EQ(c.Active, active);
  EXPECT_EQ(c.Color, color) << std::hex << "0x" << c.Color;
  EXPECT_EQ(c.AlbumString, album);
}
}  // namespace

TEST(FunctionColors, IndexToColourValue)
{
  EXPECT_EQ(ACIToColor(0), clByBlockCode);
  EXPECT_EQ(ACIToColor(7), clIndex7Code);
  EXPECT_EQ(ACIToColor(256), clByLayerCode);
  // Indexes above 256 count as by layer, while negative ones pass through as their bit pattern.
  EXPECT_EQ(ACIToColor(1000), clByLayerCode);
  EXPECT_EQ(ACIToColor(-5), static_cast<TColor>(-5));
  EXPECT_EQ(ACIToColor(1), Red);
  EXPECT_EQ(ACIToColor(255), StandardPalette[255]);

  TkvColorPalette custom = StandardPalette;
  custom[3] = 0x123456;
  custom[7] = 0x654321;
  EXPECT_EQ(ACIToColor(3, &custom), 0x123456u);
  EXPECT_EQ(ACIToColor(7, &custom), clIndex7Code);  // index 7 never takes the palette's entry
}

TEST(FunctionColors, NearestPaletteIndex)
{
  EXPECT_EQ(NearestPaletteIndex(clIndex7Code), 7);
  EXPECT_EQ(NearestPaletteIndex(clByLayerCode), 256);
  EXPECT_EQ(NearestPaletteIndex(clByBlockCode), 0);
  // Equal entries: the first wins (red is entry 1 and 10, white 7 and 255).
  EXPECT_EQ(NearestPaletteIndex(Red), 1);
  EXPECT_EQ(NearestPaletteIndex(White), 7);
  // Five steps away from pure red in each channel, and no exact entry is needed.
  EXPECT_EQ(NearestPaletteIndex(PackRGBA(250, 5, 5, 0)), 1);
  EXPECT_EQ(NearestPaletteIndex(StandardPalette[123]), 123);
  // Black and the by-block code both answer 0, so a caller that must tell them apart has to skip
  // black with the flag in the next call.
  EXPECT_EQ(NearestPaletteIndex(0), 0);
  EXPECT_EQ(NearestPaletteIndex(0, true), 18);  // the darkest red (76, 0, 0) once black is skipped

  TkvColorCAD rgb = ColorCADOf(acRGBColor, PackRGBA(250, 5, 5, 0));
  EXPECT_EQ(ColorCADToIndex(rgb), 1);
  EXPECT_EQ(ColorCADToACI(rgb), 1);
  // An index colour gives its own number back; no search by colour takes place.
  EXPECT_EQ(ColorCADToIndex(ColorCADOf(acIndexColor, 42)), 42);
  EXPECT_EQ(ColorCADToColor(rgb), PackRGBA(250, 5, 5, 0));
  EXPECT_EQ(ColorCADToColor(ColorCADOf(acIndexColor, 256)), clByLayerCode);
  EXPECT_EQ(ColorCADToColor(ColorCADOf(acIndexColor, 5)), StandardPalette[5]);
}

TEST(FunctionColors, ColourValueToColorCAD)
{
  ExpectColor(ColorValueToColorCAD(StandardPalette[1]), acIndexColor, 1);
  // One step from red: only an exact palette match becomes an index, however near the value is.
  ExpectColor(ColorValueToColorCAD(StandardPalette[1] - 1), acRGBColor, StandardPalette[1] - 1);
  ExpectColor(ColorValueToColorCAD(StandardPalette[200]), acIndexColor, 200);
  ExpectColor(ColorValueToColorCAD(clIndex7Code), acIndexColor, 7);
  ExpectColor(ColorValueToColorCAD(clByLayerCode), acIndexColor, 256);
  ExpectColor(ColorValueToColorCAD(clByBlockCode), acIndexColor, 0);
  ExpectColor(ColorValueToColorCAD(White), acIndexColor, 7);
  // Black is a colour, not "by block".
  ExpectColor(ColorValueToColorCAD(0), acRGBColor, 0);

  // The index is found in the standard palette; the given palette must hold the value there exactly.
  TkvColorPalette custom = StandardPalette;
  // Red is found at entry 1 of the standard palette, where custom now differs. Entry 10 of custom
  // still holds red but is not tried, so the value stays RGB.
  custom[1] = 0x000080;
  ExpectColor(ColorValueToColorCAD(Red, &custom), acRGBColor, Red);
  ExpectColor(ColorValueToColorCAD(StandardPalette[2], &custom), acIndexColor, 2);

  // Unlike ColorValueToColorCAD, which turns white into index 7, this function keeps white as RGB;
  // red and by block still become indexes.
  ExpectColor(ColorToColorCAD(White), acRGBColor, White);
  ExpectColor(ColorToColorCAD(Red), acIndexColor, 1);
  ExpectColor(ColorToColorCAD(clByBlockCode), acIndexColor, 0);
}

// A colour's book name goes with copies and moves, each copy its own; an empty name is no name.
TEST(FunctionColors, AlbumNamesGoWithCopies)
{
  TkvColorCAD a = ColorCADOf(acRGBColor, Red);
  EXPECT_TRUE(a.AlbumString.empty());
  // A colour without a name must also compare equal to an empty literal.
  EXPECT_EQ(a.AlbumString, u"");
  a.AlbumString = u"RAL CLASSIC$RAL 3020";
  TkvColorCAD copy = a;
  // Changing the copy must leave the source's name alone.
  copy.AlbumString = u"OTHER$RED";
  EXPECT_EQ(a.AlbumString, u"RAL CLASSIC$RAL 3020");
  copy = a;
  EXPECT_EQ(copy.AlbumString, a.AlbumString);
  // copy is not read again after the move.
  const TkvColorCAD moved = std::move(copy);
  EXPECT_EQ(moved.AlbumString, u"RAL CLASSIC$RAL 3020");
  UnicodeString text = u"name: ";
  text += moved.AlbumString;
  EXPECT_EQ(text, u"name: RAL CLASSIC$RAL 3020");
  a.AlbumString = UnicodeString();
  EXPECT_TRUE(a.AlbumString.empty());
}

TEST(FunctionColors, ComparingColours)
{
  TkvColorCAD a = ColorCADOf(acIndexColor, 1);
  a.AlbumString = u"RAL";
  ColorCADOf(a, acIndexColor, 1);
  EXPECT_EQ(a.AlbumString, u"RAL");  // setting kind and number keeps the album
  const TkvColorCAD b = ColorCADOf(acIndexColor, 1);
  const TkvColorCAD red = ColorCADOf(acRGBColor, Red);
  // The album name takes no part: a carries one and b does not.
  EXPECT_TRUE(IsSameColorCAD(a, b));
  EXPECT_FALSE(IsSameColorCAD(a, red));
  // Matching compares the colours meant, so index 1 equals RGB red in either order, though
  // IsSameColorCAD tells them apart.
  EXPECT_TRUE(ColorCADMatches(a, red));
  EXPECT_TRUE(ColorCADMatches(red, a));
  EXPECT_FALSE(ColorCADMatches(ColorCADOf(acIndexColor, 2), red));
  // By layer and an index outside the palette have no colour of their own, so neither may match
  // black.
  EXPECT_FALSE(ColorCADMatches(ColorCADOf(acIndexColor, 256), ColorCADOf(acRGBColor, 0)));
  EXPECT_FALSE(ColorCADMatches(ColorCADOf(acIndexColor, 0xFFFFFFFF), ColorCADOf(acRGBColor, 0)));
  EXPECT_TRUE(ColorCADMatches(ColorCADOf(acRGBColor, 5), ColorCADOf(acRGBColor, 5)));
}

TEST(FunctionColors, ColourValues)
{
  // The top byte is dropped, not carried along.
  EXPECT_EQ(SwapRedBlue(0xAA112233), 0x00332211u);
  EXPECT_EQ(PackRGBA(0x11, 0x22, 0x33, 0x44), 0x44332211u);
  uint8_t r = 0, g = 0, b = 0;
  SplitRGB(0xFF332211, r, g, b);
  EXPECT_EQ(r, 0x11);
  EXPECT_EQ(g, 0x22);
  EXPECT_EQ(b, 0x33);

  EXPECT_EQ(CMYKToColor(0, 255, 255, 0), Red);
  // Each channel is 255 - ink - black, held within 0..255: 255 - 0 - 55 = 200. In the next case
  // red is 255 - 100 - 100 = 55, and green, at 255 - 200 - 100 = -45, becomes 0.
  EXPECT_EQ(CMYKToColor(0, 0, 0, 55), PackRGBA(200, 200, 200, 0));
  EXPECT_EQ(CMYKToColor(100, 200, 255, 100), PackRGBA(55, 0, 0, 0));
  // Levels outside 0..255 stay within their own channel.
  EXPECT_EQ(CMYKToColor(-100, 0, 0, 0), PackRGBA(255, 255, 255, 0));
  // The sum of these two levels does not fit in 32 bits, and the result must still be white.
  EXPECT_EQ(CMYKToColor(std::numeric_limits<int32_t>::min(), 0, 0, std::numeric_limits<int32_t>::min()),
            PackRGBA(255, 255, 255, 0));

  // Black is a case of its own: the weighted formula used below would give 0, not white.
  EXPECT_EQ(ColorToGray(0), White);
  EXPECT_EQ(ColorToGray(Red), 0x262626u);                   // 0.2126 * 255 * 0.7 = 37.95
  EXPECT_EQ(ColorToGray(PackRGBA(0, 255, 0, 0)), 0x808080u);  // 0.7152 * 255 * 0.7 = 127.66
}

TEST(FunctionColors, TextForms)
{
  EXPECT_EQ(ColorToHexText(Red, u"$"), u"$FF0000");
  // Leading zeros are dropped: blue 1 is 000001 in RRGGBB order and is written as 1.
  EXPECT_EQ(ColorToHexText(0x010000, u"#"), u"#1");
  EXPECT_EQ(ColorToHexText(0x00ABCDEF, u""), u"EFCDAB");
  EXPECT_EQ(ColorToHexText(0, u"$"), u"$0");
  // Colours with a special code in the top byte keep it, and every form reads back as the colour written.
  EXPECT_EQ(ColorToHexText(clIndex7Code, u"#"), u"#1FFFFFFF");
  for (TColor c : {Red, TColor(0x00ABCDEF), clIndex7Code, TColor(0xFFC52AFE), TColor(0)})
    EXPECT_EQ(TextToColorValue(ColorToHexText(c, u"#"), u'#'), c) << std::hex << c;

  TkvColorCAD red = ColorCADOf(acRGBColor, Red);
  // The form is kind;number;album, with kind 1 for RGB in hex and 0 for a decimal index. The last
  // semicolon stays even without an album.
  EXPECT_EQ(ColorCADToText(red), u"1;$FF0000;");
  red.AlbumString = u"RAL CLASSIC$RAL 3020";
  EXPECT_EQ(ColorCADToText(red), u"1;$FF0000;RAL CLASSIC$RAL 3020");
  EXPECT_EQ(ColorCADToText(ColorCADOf(acIndexColor, 7)), u"0;7;");
  EXPECT_EQ(ColorCADToText(ColorCADOf(acIndexColor, 256)), u"0;256;");

  // A kind above 0 reads as RGB, and 0 or below as index. An index that is missing, unreadable or
  // above 4294967295 falls back to 256, by layer, while -1 wraps to 0xFFFFFFFF. In "2;$FF" the
  // digits mean 0000FF, pure blue, which is 0xFF0000 when packed.
  struct Case {
    const char16_t* text;
    TkvActiveColor active;
    uint32_t color;
    const char16_t* album;
  } cases[] = {
      {u"1;$FF0000;", acRGBColor, Red, u""},
      {u"1;$FF0000;RAL CLASSIC$RAL 3020", acRGBColor, Red, u"RAL CLASSIC$RAL 3020"},
      {u"0;7;", acIndexColor, 7, u""},
      {u"1;(255,0,0)", acRGBColor, Red, u""},
      {u"1;#FF0000", acRGBColor, Red, u""},
      {u"1;(255,0)", acRGBColor, Red, u""},
      {u"2;$FF", acRGBColor, 0xFF0000, u""},
      {u"0;x", acIndexColor, 256, u""},
      {u"0;", acIndexColor, 256, u""},
      {u"-1;3", acIndexColor, 3, u""},
      {u"0;-1", acIndexColor, 0xFFFFFFFF, u""},
      {u"0;4294967295", acIndexColor, 0xFFFFFFFF, u""},
      {u"0;4294967296", acIndexColor, 256, u""},
      {u"1", acIndexColor, 256, u""},
      {u"", acIndexColor, 256, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(c.text));
    ExpectColor(TextToColorCAD(c.text), c.active, c.color, c.album);
  }

  // Only the kind part is strict: it must be a whole number or the call throws, whereas a bad
  // number part above gets a default.
  for (const char16_t* bad : {u"x;7", u";7", u"1.0;$FF"}) {
    SCOPED_TRACE(UnicodeToUtf8(bad));
    EXPECT_THROW(TextToColorCAD(bad), EConvertError);
  }

  for (const TkvColorCAD& c : {ColorCADOf(acRGBColor, 0x00123456), ColorCADOf(acRGBColor, 0), ColorCADOf(acIndexColor, 0),
                               ColorCADOf(acIndexColor, 255), ColorCADOf(acIndexColor, 0xFFFFFFFF)}) {
    const TkvColorCAD back = TextToColorCAD(ColorCADToText(c));
    EXPECT_TRUE(IsSameColorCAD(back, c)) << UnicodeToUtf8(ColorCADToText(c));
  }
}

TEST(FunctionColors, TextToColourValue)
{
  const TColor v = PackRGBA(10, 20, 30, 0);
  EXPECT_EQ(TextToColorValue(u"(10,20,30)", u'#'), v);
  EXPECT_EQ(TextToColorValue(u"(10, 20, 30) and more", u'#'), v);
  // An unreadable channel counts as 0 and values after the third are ignored.
  EXPECT_EQ(TextToColorValue(u"(10,x,30,99)", u'#'), PackRGBA(10, 0, 30, 0));
  EXPECT_EQ(TextToColorValue(u"(", u'#'), 0u);
  EXPECT_EQ(TextToColorValue(u"#0A141E", u'#'), v);
  EXPECT_EQ(TextToColorValue(u"$0A141E", u'#'), v);
  EXPECT_EQ(TextToColorValue(u"@0A141E", u'@'), v);
  // The given prefix replaces "#", so "#" is no longer understood when "@" is asked for.
  EXPECT_EQ(TextToColorValue(u"#0A141E", u'@'), 0u);
  EXPECT_EQ(TextToColorValue(u"255", u'#'), 0xFF0000u);  // a number is in RRGGBB order too
  EXPECT_EQ(TextToColorValue(u"junk", u'#'), 0u);
  EXPECT_EQ(TextToColorValue(u"", u'#'), 0u);
  // The top byte stays, so the special codes read back as themselves.
  EXPECT_EQ(TextToColorValue(u"$1FFFFFFF", u'#'), clIndex7Code);
}

TEST(FunctionColors, LineWeightCodes)
{
  double mm = 42;
  EXPECT_TRUE(LineWeightCodeToMM(-2, mm));
  // Negative codes are markers, not widths, and are not divided by 100.
  EXPECT_EQ(mm, -2);
  EXPECT_TRUE(LineWeightCodeToMM(25, mm));
  EXPECT_DOUBLE_EQ(mm, 0.25);
  EXPECT_TRUE(LineWeightCodeToMM(211, mm));
  EXPECT_DOUBLE_EQ(mm, 2.11);
  mm = 42;
  // A code outside the list leaves the output as it was, which the value 42 shows.
  for (int bad : {26, -4, 212, 1}) {
    EXPECT_FALSE(LineWeightCodeToMM(bad, mm)) << bad;
    EXPECT_EQ(mm, 42) << bad;
  }

  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr int32_t minInt = std::numeric_limits<int32_t>::min();
  // Widths are rounded to whole hundredths, then go down to the nearest listed code: 2.1 is 210
  // and gives 200, but 2.106 rounds to 211. Negative values are rounded without scaling, so -1.5
  // gives -2; those that do not round to -2 or -3 share index 29, even -0.4 with code 0.
  // Infinities and huge values stop at the ends of the range, and NaN gives -3.
  struct Case {
    double mm;
    int32_t code, index;
  } cases[] = {
      {0.3, 30, 8},       {0.31, 30, 8},       {0.52, 50, 11},       {2.5, 211, 23},      {-1, -1, 29},
      {0, 0, 0},          {0.25, 25, 7},       {-2, -2, 30},         {-3, -3, 31},        {0.001, 0, 0},
      {0.05, 5, 1},       {0.049, 5, 1},       {0.044, 0, 0},        {2.0, 200, 22},      {2.1, 200, 22},
      {2.106, 211, 23},   {-0.4, 0, 29},       {-1.5, -2, 30},       {-7, -7, 29},        {1e300, 211, 23},
      {-1e300, minInt, 29}, {inf, 211, 23},    {-inf, minInt, 29},   {nan, -3, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineWeightMMToCode(c.mm), c.code) << c.mm;
    EXPECT_EQ(LineWeightMMToIndex(c.mm), c.index) << c.mm;
  }
  // Every code of the list maps to itself and to its own position.
  for (int i = 0; i < LineWeightCodesCount; ++i) {
    double w = 0;
    ASSERT_TRUE(LineWeightCodeToMM(LineWeightCodes[i], w));
    EXPECT_EQ(LineWeightMMToCode(w), LineWeightCodes[i]);
    // This can hold only while no code appears twice in the list.
    EXPECT_EQ(LineWeightMMToIndex(w), i);
  }
}
