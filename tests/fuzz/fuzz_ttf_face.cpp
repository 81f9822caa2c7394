// TrueType fonts through the font layer: a face opened from a font file's bytes (its metrics, PANOSE and OS/2
// values), a glyph cache drawing from it (outlines, height factor, boxes, polylines of a run) and the run drawn onto a
// small raster canvas.
//
// The input is the font file followed by a trailer read from its end: one byte of style flags and four 16-bit
// character codes.
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/FontResolver.h"
#include "platform/gfx/RasterCanvas.h"
#include "support/TTFWriter.h"
#include "text/MVFont.h"
#include "text/TTF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzedDataProvider input(Data, Size);
  const uint8_t flags = input.ConsumeIntegral<uint8_t>();
  UnicodeString text;
  for (int i = 0; i < 4; ++i) text.push_back(char16_t(input.ConsumeIntegral<uint16_t>()));
  const std::string fontBytes = input.ConsumeRemainingBytesAsString();
  qfuzz::TempInputFile file(fontBytes.data(), fontBytes.size(), "input.ttf");

  TmvFontStyles styles;
  if (flags & 1) styles.Include(fmBold);
  if (flags & 2) styles.Include(fmItalic);
  if (flags & 4) styles.Include(fmUnderline);
  if (flags & 8) styles.Include(fmStrikeOut);
  if (flags & 16) styles.Include(fmCondensed);
  {
    TkvTextGlyph cache;
    if (cache.SetFontFile(file.Path().string(), 0, styles)) {
      cache.LoadedW(AnsiString("Ag"), text, DEFAULT_CHARSET, styles, u"");
      TFRect box;
      TkvFontParams params;
      const TFMatrix rotated = RotationMatrixZ(30);
      cache.GetBoxW(AnsiString(), text, box, &params, &rotated);
      cache.GetBoxW(AnsiString("Ag"), UnicodeString(), box, nullptr, nullptr);
      TkvTTFPolylines lines;
      const TFPoint epsilon{0.5, 0.5, 0};
      cache.GetPolyPolylineW(AnsiString(), text, &epsilon, lines, &rotated, styles);
      cache.GetGlyphParams(text[0], styles, &box, &lines, nullptr);
      gfx::RasterCanvas canvas(64, 32);
      const TFMatrix toCanvas = AffineMatrix2D(0.005, 0, 0, -0.005, 2, 28);
      cache.SetFillText(flags & 32);
      cache.DrawTextExtW(canvas, styles, toCanvas, text, AnsiString());
    }
  }
  // The file goes with this input: its face must not stay open.
  gfx::FontResolver::FreeTypeLock(gfx::FontResolver::Instance()).close(file.Path().string());
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // The trailer (read backwards from the end): the text "HQy?" and the flags.
  const auto withTrailer = [](std::string AFont, uint8_t AFlags) {
    for (char16_t c : std::u16string(u"?yQH")) {
      AFont.push_back(char(c & 0xFF));  // high byte last
      AFont.push_back(char(c >> 8));
    }
    AFont.push_back(char(AFlags));
    return AFont;
  };
  const std::vector<uint8_t> made = qtest::BuildTTF({}, qtest::TTFSampleGlyphs());
  ASeeds.Add("made.ttf", withTrailer(std::string(made.begin(), made.end()), 0x2C));
  qtest::TTFFontInfo symbol;
  symbol.Family = "Quorvex Symbol";
  symbol.Panose = {5, 0, 0, 0, 0, 0, 1, 0, 0, 0};  // a Latin symbol face: measured by its ascent
  const std::vector<uint8_t> made2 = qtest::BuildTTF(symbol, qtest::TTFSampleGlyphs());
  ASeeds.Add("made-symbol.ttf", withTrailer(std::string(made2.begin(), made2.end()), 0x13));
  // The smallest DejaVu face, when fonts-dejavu-core is installed.
  const std::string dejavu = qfuzz::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf");
  if (!dejavu.empty()) ASeeds.Add("DejaVuSansMono-Oblique.ttf", withTrailer(dejavu, 0x20));
}
