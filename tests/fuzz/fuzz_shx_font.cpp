// SHX fonts: a compiled shape file (shape or text font, big font, Unicode font) loaded from bytes, its shapes built
// into polylines in both orientations, and a short text measured and stroked with it through a font list, as main
// font and as big font beside a text font made here.
//
// The input is the font file followed by a trailer read from its end: one byte of flags and six 16-bit character
// codes (the text).
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "support/SHXWriter.h"
#include "text/SHX.h"

namespace {

using qtest::SHXByte;
using qtest::SHXShape;
using qtest::SHXVec;

constexpr uint8_t PenDown = 1, PenUp = 2, Push = 5, Pop = 6, Subshape = 7, Move = 8, Moves = 9, Octant = 10,
                  Fractional = 11, Bulge = 12, Bulges = 13, Vertical = 14;

// A text font of a few strokes; codes outside it are drawn as its "?".
std::vector<SHXShape> TextShapes()
{
  return {qtest::SHXFontInfo("fuzz text font", 8, 2),
          {'A', "uca", {Move, 3, 8, Move, 3, SHXByte(-8), PenUp, Move, SHXByte(-5), 3, PenDown, SHXVec(4, 0), PenUp,
                        Move, 3, SHXByte(-3), 0}},
          {'O', "uco", {PenUp, Move, 6, 4, PenDown, Octant, 3, 0x00, PenUp, Move, 2, SHXByte(-4), 0}},
          {'S', "ucs", {PenUp, Move, 5, 6, PenDown, Bulge, SHXByte(-4), 0, 127, Move, 4, SHXByte(-4), Bulge,
                        SHXByte(-4), 0, SHXByte(-127), PenUp, Move, 7, SHXByte(-2), 0}},
          {'?', "qmark", {PenUp, Move, 1, 6, PenDown, Bulge, 4, 0, SHXByte(-127), Move, SHXByte(-2), SHXByte(-2),
                          SHXVec(2, 12), PenUp, SHXVec(1, 12), PenDown, SHXVec(1, 12), PenUp, Move, 5, 0, 0}},
          {' ', "spc", {PenUp, SHXVec(8, 0), 0}}};
}

// The text font, written once into the process's folder.
const std::filesystem::path& TextFontFile()
{
  static const std::filesystem::path file = [] {
    std::filesystem::path f = qfuzz::TempFolder() / "fuzztext.shx";
    qtest::WriteSHX(f, qtest::BuildSHXShapes(TextShapes()));
    return f;
  }();
  return file;
}

UnicodeString U(const std::filesystem::path& APath) { return Utf8ToUnicode(APath.string()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzedDataProvider input(Data, Size);
  const uint8_t flags = input.ConsumeIntegral<uint8_t>();
  UnicodeString textW;
  AnsiString text;
  for (int i = 0; i < 6; ++i) {
    const uint16_t code = input.ConsumeIntegral<uint16_t>();
    textW.push_back(char16_t(code));
    if (code > 0xFF) text.push_back(char(code >> 8));
    text.push_back(char(code & 0xFF));
  }
  const std::string fontBytes = input.ConsumeRemainingBytesAsString();
  const std::filesystem::path& textFont = TextFontFile();
  // One file name for every input: the existence cache is told afresh that it exists (a font that failed to read
  // is remembered as missing).
  qfuzz::TempInputFile file(fontBytes.data(), fontBytes.size(), "input.shx");
  SetSHXFileExists(U(file.Path()), true);
  SetSHXFileExists(UpperCase(U(file.Path())), true);

  // The font alone: every shape (the first 64) in both orientations.
  TkvSHXFont font(U(file.Path()));
  if (font.Load() && font.Loaded()) {
    font.LineFeed();
    const size_t count = std::min<size_t>(font.Shapes().size(), 64);
    std::vector<uint16_t> numbers;
    for (size_t i = 0; i < count; ++i) numbers.push_back(font.Shapes()[i].ShapeNumber);
    for (uint16_t number : numbers)
      for (bool vertical : {false, true}) {
        TkvSHXVertexList list;
        double x = 0, y = 0, scale = 1;
        font.AppendShapePolyline(number, x, y, list, vertical, scale);
      }
  }

  // Through a font list: the input as main font, and as big font beside the text font.
  static const int CodePages[] = {0, 932, 936, 949, 950, 1252};
  const int codePage = CodePages[(flags >> 4) % 6];
  const bool vertical = flags & 1;
  TmvFontStyles styles;
  if (flags & 2) styles.Include(fmUnderline);
  if (flags & 4) styles.Include(fmStrikeOut);
  TkvSHXFontList list(U(qfuzz::TempFolder()), U(textFont.filename()));
  const PkvTextStyle main = list.AddStyle(u"MAIN", U(file.Path()), 1, 10, flags & 8, false, vertical, u"");
  const PkvTextStyle big = list.AddStyle(u"BIG", U(textFont), 0.8, 0, false, false, vertical, U(file.Path()));
  for (PkvTextStyle style : {main, big}) {
    TkvFontParams params;
    list.MeasureTextByStyle(style, text, UnicodeString(), styles, codePage, params);
    list.MeasureTextByStyle(style, AnsiString(), textW, styles, codePage, params);
    TkvSHXVertexList vertices;
    list.GetTextPolylinesByStyle(style, text, UnicodeString(), styles, vertices, codePage, params);
    list.GetTextPolylinesByStyle(style, AnsiString(), textW, styles, vertices, codePage, params);
  }
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // Each font followed by the trailer (read backwards from the end): the text "AOS?" and two codes of the big font,
  // then the flags.
  const auto withTrailer = [](std::vector<uint8_t> AFont, uint8_t AFlags) {
    for (uint16_t code : {uint16_t(0x8140), uint16_t(0x8341), uint16_t('?'), uint16_t('S'), uint16_t('O'),
                          uint16_t('A')}) {
      AFont.push_back(uint8_t(code & 0xFF));  // read from the end: high byte last
      AFont.push_back(uint8_t(code >> 8));
    }
    AFont.push_back(AFlags);
    return AFont;
  };
  std::vector<SHXShape> shapes = TextShapes();
  // Every kind of code: pushes and pops, subshapes, vectors, octant and fractional arcs, bulges, vertical-only.
  shapes.push_back({'B', "ucb", {Push, PenDown, Moves, 2, 3, SHXByte(-1), 4, 0, 0, Pop, Subshape, 'A', Vertical,
                                 SHXVec(3, 4), Fractional, 10, 20, 0, 3, 0x21, Bulges, 3, 0, 50, 0, 0, 0}});
  shapes.push_back({'C', "ucc", {3, 2, SHXVec(4, 2), 4, 2, SHXVec(2, 6), Octant, 2, SHXByte(0x9C), 0}});
  ASeeds.Add("text-font", withTrailer(qtest::BuildSHXShapes(shapes), 0));
  ASeeds.Add("text-font-1.1-vertical", withTrailer(qtest::BuildSHXShapes(shapes, "1.1"), 0x15));
  ASeeds.Add("shapes", withTrailer(qtest::BuildSHXShapes({{1, "box", {SHXVec(2, 0), SHXVec(2, 4), SHXVec(2, 8),
                                                                      SHXVec(2, 12), 0}},
                                                          {2, "Diag", {SHXVec(2, 2), Subshape, 1, 0}}}),
                                   0));
  ASeeds.Add("big-font",
             withTrailer(qtest::BuildSHXBigFont(
                             {{0x81, 0x9F}, {0xE0, 0xFC}},
                             {qtest::SHXFontInfo("fuzz big font", 16, 4),
                              {0x8341, "", {Move, 14, 14, PenUp, Move, SHXByte(-14), 0, PenDown, Move, 14,
                                            SHXByte(-14), PenUp, SHXVec(2, 0), 0}},
                              {0x8140, "", {SHXVec(14, 0), SHXVec(14, 4), SHXVec(14, 8), Subshape, 0, 0x81, 0x41,
                                            0, 0, 16, 16, PenUp, SHXVec(15, 0), 0}}}),
                         0x16));
  ASeeds.Add("extended-big-font",
             withTrailer(qtest::BuildSHXBigFont({{0x81, 0x9F}},
                                                {qtest::SHXExtendedBigFontInfo("fuzz extended", 16, 16),
                                                 {0x8140, "", {2, 14, 3, 2, SHXVec(4, 0), 4, 2, 0}}}),
                         0x20));
  ASeeds.Add("unicode-font",
             withTrailer(qtest::BuildSHXUnicodeFont(qtest::SHXUnicodeFontInfo("fuzz unicode font", 10, 3, 0, 1, 2),
                                                    {{0x4E00, "", {PenUp, SHXVec(5, 4), PenDown, SHXVec(10, 0),
                                                                   PenUp, 0}},
                                                     {0x8140, "", {Subshape, 0x4E, 0x00, 0}},
                                                     {'?', "", {SHXVec(4, 0), 0}}}),
                         0x02));
}
