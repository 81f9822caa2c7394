// Draws runs of TrueType text from the glyph cache as filled outlines, for a person to look at:
// build/test/artifacts/ttf_text.png.
#include "text/TTF.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include "TTFTestFonts.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/RasterCanvas.h"
#include "support/TestSupport.h"
#include "text/MVFont.h"

TEST(TTFPicture, WritesFilledOutlinesAsPNG)
{
  struct Run {
    UnicodeString Face;
    TmvFontStyles Style;
    double Height, Angle;
    bool Fill;
    gfx::TColor Color;
    UnicodeString Text;
  };
  const Run runs[] = {
      {u"DejaVu Sans", {}, 40, 0, true, gfx::clBlack, u"Quorvex gjpqy \u00C4\u00D6\u00DC \u00E0\u00E9\u00EE \u2205 \u20AC 0123"},
      {u"DejaVu Sans", {fmBold}, 40, 0, true, gfx::RGB(160, 0, 0), u"Bold DejaVu \u0416\u0438\u0432\u043E"},
      {u"Arial", {fmUnderline, fmStrikeOut}, 40, 0, true, gfx::RGB(0, 90, 0), u"Arial is Liberation Sans"},
      {u"Liberation Sans", {fmCondensed}, 40, 0, true, gfx::RGB(0, 0, 160), u"Condensed Liberation Sans"},
      {u"DejaVu Sans", {}, 56, 0, false, gfx::clBlack, u"Outlined only @&%"},
      {u"No Such Face", {fmUnderline}, 32, 12, true, gfx::RGB(120, 60, 0), u"A missing face: \uE000?"},
  };
  // Baselines run 60, 134, 208, 282, 356 and, after the extra gap of two heights for the turned
  // run, 519.6, so the six runs fit in the 600 rows. A further run needs a taller canvas.
  gfx::RasterCanvas canvas(1000, 600);
  canvas.setAntialias(true);
  double baseline = 60;
  int painted = 0;
  for (const Run& r : runs) {
    if (r.Angle != 0) baseline += r.Height * 2;  // room for the rising run
    TkvTextGlyph* cache = ContainerOfTextGlyphs().AddTextGlyphsByFont(r.Face, r.Style, DEFAULT_CHARSET);
    cache->LoadedW("", r.Text, DEFAULT_CHARSET, r.Style, r.Face);
    // The first and fifth runs name the same face and style and so the same cached glyphs; the
    // fill flag is set for each run because the fifth turns it off.
    cache->SetFillText(r.Fill);
    canvas.setPen(gfx::PenDesc{r.Color, 1, gfx::psSolid});
    canvas.setBrush(gfx::BrushDesc{r.Color, gfx::bsSolid, nullptr});
    // HKoef is the cell height divided by the height of the face's reference glyph, so that glyph
    // comes out r.Height pixels high, 40 in the first run, whatever the face.
    const double k = r.Height * cache->HKoef() / GlyphCellHeight;
    // Glyph Y points up, the canvas's down; the run turns counter-clockwise by Angle.
    const TFMatrix m = MultiplyMatrix(MultiplyMatrix(ScaleMatrix(k, k, 1), RotationMatrixZ(r.Angle)),
                                      MultiplyMatrix(ScaleMatrix(1, -1, 1), TranslationMatrixXYZ(20, baseline, 0)));
    // The rows in which this run's ink is counted, from 1.4 heights above the baseline to half a
    // height below: 4 to 80 for the first run, with baseline 60 and height 40.
    const gfx::Rect before{0, int(baseline - r.Height * 1.4), 1000, int(baseline + r.Height * 0.5)};
    cache->DrawTextExtW(canvas, r.Style, m, r.Text, "");
    for (int y = std::max(0, before.top); y < std::min(canvas.height(), before.bottom); ++y)
      for (int x = 0; x < canvas.width(); ++x) painted += canvas.pixel(x, y) != gfx::clWhite ? 1 : 0;
    baseline += r.Height * 1.6 + 10;
  }
  EXPECT_GT(painted, 20000);
  const std::filesystem::path file = qtest::ArtifactsDir() / "ttf_text.png";
  // A failed write has to end the test here, because file_size throws when the file does not
  // exist.
  ASSERT_EQ(cairo_surface_write_to_png(canvas.surface(), file.c_str()), CAIRO_STATUS_SUCCESS);
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
}
