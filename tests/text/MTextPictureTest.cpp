// A formatted MTEXT drawn for a person to look at: build/test/artifacts/mtext.png. Top: coloured words, a fraction
// and a diagonal fraction in DejaVu Sans, then a paragraph wrapped in a column of 110 units (its box in grey, the
// column's right edge in red), centred (attachment 2). Bottom: the same kind of text through the test SHX font, and
// a TEXT whose underline codes draw through an internal MTEXT.
#include <cmath>
#include <filesystem>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "MTextTestDocument.h"
#include "TextPainter.h"
#include "dxf/DXF.h"
#include "support/TestSupport.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"

namespace {

constexpr double Scale = 6;
constexpr int Width = 900, Height = 660;
const TFMatrix View = MultiplyMatrix(ScaleMatrix(Scale, -Scale, 1), TranslationMatrixXYZ(20, 20, 0));

gfx::Point Pixel(double X, double Y)
{
  const TFPoint q = TransformPoint({X, Y, 0}, View);
  return {RoundToInt32(q.X), RoundToInt32(q.Y)};
}

void Outline(gfx::Canvas& C, const TFRect& B, gfx::TColor AColor)
{
  if (IsInvalidBox(B)) return;
  C.setPen(gfx::PenDesc{AColor, 1, gfx::psSolid});
  const gfx::Point p[] = {Pixel(B.Left, B.Top), Pixel(B.Right, B.Top), Pixel(B.Right, B.Bottom),
                          Pixel(B.Left, B.Bottom), Pixel(B.Left, B.Top)};
  C.polyline(p);
}

}  // namespace

TEST(MTextPicture, FormattedMTextDrawn)
{
  mtexttest::TMTextDocument d;
  TkvDXFMText* top = d.AddMText(
      u"{\\C1;Red} {\\C3;green} {\\C5;blue}, \\LUnder\\l and {\\H1.5x;big}: \\S1/2; \\S3#4; \\S+0.1^-0.2;\\P"
      u"{\\C6;This paragraph wraps inside a column of one hundred and ten units, centred by its attachment.}",
      5, 110, 2, d.DejaVu, {57, -2, 0});
  TkvDXFMText* shx = d.AddMText(u"{\\C1;HI} {\\C3;SALT} {\\C5;\\SI/TOE;} \\PTHE LAST LOTS LOSE", 6, 0, 1, d.Standard,
                                {2, -60, 0});
  TkvDXFText* underlined = d.AddText(u"%%uTITLE%%u AT %%oEAST", d.Standard, {2, -95, 0}, 6);
  d.Doc->Loads(underlined);
  ASSERT_FALSE(IsInvalidBox(top->GetBox()));
  ASSERT_FALSE(IsInvalidBox(shx->GetBox()));
  ASSERT_NE(underlined->GetMText(), nullptr);
  // The wrapped paragraph stays inside its column.
  EXPECT_GE(top->GetBox().Left, 2 - 1e-6);
  EXPECT_LE(top->GetBox().Right, 2 + 110 + 1e-6);
  EXPECT_GE(mtexttest::Runs(top).size(), 10u);

  gfx::RasterCanvas canvas(Width, Height);
  canvas.setAntialias(true);
  Outline(canvas, top->GetBox(), gfx::RGB(170, 170, 170));
  Outline(canvas, shx->GetBox(), gfx::RGB(170, 170, 170));
  Outline(canvas, underlined->GetBox(), gfx::RGB(170, 170, 170));
  canvas.setPen(gfx::PenDesc{gfx::RGB(220, 0, 0), 1, gfx::psSolid});
  const gfx::Point edge[] = {Pixel(2, 0), Pixel(2, -55)};
  canvas.polyline(edge);
  const gfx::Point edge2[] = {Pixel(112, 0), Pixel(112, -55)};
  canvas.polyline(edge2);
  texttest::TTextPainter painter{d.Doc.get(), &canvas, View};
  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  params.DrawMatrix = IdentityMatrix;
  d.Doc->Iterate({&texttest::TTextPainter::Paint, &painter}, {}, params);
  d.Doc->SetParams(nullptr);
  EXPECT_GT(painter.Texts, 10);
  const auto file = qtest::ArtifactsDir() / "mtext.png";
  gfx::WritePng(canvas, file);
  EXPECT_TRUE(std::filesystem::exists(file));
}

namespace {

// The lines of an MTEXT's block as laid out (its own coordinates), top down: each one's box and its runs' texts.
struct TBlockLine {
  double Y = 0;
  TFRect Box = BadRectSentinel;
  UnicodeString Text;
};

std::vector<TBlockLine> BlockLines(const TkvDXFMText* AMText)
{
  std::vector<TBlockLine> lines;
  for (const TkvDXFText* run : mtexttest::Runs(AMText)) {
    const double y = run->GetPoint1().Y;
    if (lines.empty() || std::fabs(lines.back().Y - y) > 1e-6) lines.push_back({y, BadRectSentinel, {}});
    lines.back().Text += run->GetText();
    if (const TFRect box = run->GetBox(); !IsInvalidBox(box)) {
      GrowBox(lines.back().Box, {box.Left, box.Bottom, 0});
      GrowBox(lines.back().Box, {box.Right, box.Top, 0});
    }
  }
  return lines;
}

// The lines of the paragraph that begins with the line starting ABegin (after AFrom): up to the first line that holds
// AEnd.
std::vector<TBlockLine> Paragraph(const std::vector<TBlockLine>& ALines, size_t& AFrom, std::u16string_view ABegin,
                                  std::u16string_view AEnd)
{
  while (AFrom < ALines.size() && ALines[AFrom].Text.rfind(ABegin, 0) != 0) ++AFrom;
  std::vector<TBlockLine> out;
  for (; AFrom < ALines.size(); ++AFrom) {
    out.push_back(ALines[AFrom]);
    if (ALines[AFrom].Text.find(AEnd) != UnicodeString::npos) break;
  }
  ++AFrom;
  return out;
}

}  // namespace

// The authoring program's MTEXT of mtext_complex_inline_codes.dxf (a DXF library's examples), 64.44 wide and left
// attached, holds the same paragraph four times: left ("\pi0;"), right ("\pxqr;"), centred ("\pxqc;") and justified
// ("\pxi0,qj;"), each reset by "\pq*;" after it. Every paragraph wraps as the left one does; the right one's lines end
// at the width (beyond it only the space a wrapped line broke at), the centred ones move half as far, the justified
// ones but the last end at the width. build/test/artifacts/mtext_paragraph_alignment.png shows it with the width's
// edges in red.
TEST(MTextPicture, ParagraphAlignmentOfAnAuthoringProgramsText)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::filesystem::path file = samples / "ezdxf-examples" / "mtext_complex_inline_codes.dxf";
  QV_SKIP_UNLESS(std::filesystem::exists(file), file.string());
  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
  picture->LoadFromFile(Utf8ToUnicode(file.string()));
  TkvDXFConverter* doc = picture->GetConverter();
  auto* mtext = EntityAs<TkvDXFMText>(doc->FindObjByHandle(0x9A));
  ASSERT_NE(mtext, nullptr);
  const double width = mtext->LayoutWidth(), height = mtext->GetHeight();
  ASSERT_NEAR(width, 64.443844838667, 1e-9);
  const auto lines = BlockLines(mtext);
  size_t at = 0;
  const auto left = Paragraph(lines, at, u"Lorem", u"voluptua");
  const auto right = Paragraph(lines, at, u"Lorem", u"voluptua");
  const auto centred = Paragraph(lines, at, u"Lorem", u"voluptua");
  const auto justified = Paragraph(lines, at, u"Lorem", u"voluptua");
  ASSERT_GE(left.size(), 2u);
  ASSERT_EQ(right.size(), left.size());
  ASSERT_EQ(centred.size(), left.size());
  ASSERT_EQ(justified.size(), left.size());
  // The last line, "sed diam voluptua. ", leaves room: the right paragraph's moves right by it.
  EXPECT_GT(right.back().Box.Left - left.back().Box.Left, 10 * height);
  for (size_t i = 0; i < left.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(right[i].Text, left[i].Text);
    EXPECT_NEAR(left[i].Box.Left, left[0].Box.Left, 1e-6);
    EXPECT_LT(left[i].Box.Right, width);
    const double moved = right[i].Box.Left - left[i].Box.Left;
    EXPECT_GE(moved, -1e-6);
    EXPECT_NEAR(right[i].Box.Right - moved, left[i].Box.Right, 1e-6);
    EXPECT_GE(right[i].Box.Right, width - 1e-6);
    EXPECT_LT(right[i].Box.Right, width + height);
    EXPECT_NEAR(centred[i].Box.Left - left[i].Box.Left, moved / 2, 1e-6);
    EXPECT_NEAR(justified[i].Box.Left, left[i].Box.Left, 1e-6);
    if (i + 1 < left.size())
      EXPECT_NEAR(justified[i].Box.Right, width, 1e-6);
    else
      EXPECT_NEAR(justified[i].Box.Right, left[i].Box.Right, 1e-6);
  }

  const TFRect box = mtext->GetBox();
  ASSERT_FALSE(IsInvalidBox(box));
  constexpr double scale = 8;
  const int w = static_cast<int>((box.Right - box.Left) * scale) + 40;
  const int h = static_cast<int>((box.Top - box.Bottom) * scale) + 40;
  const TFMatrix view = MultiplyMatrix(TranslationMatrixXYZ(-box.Left, -box.Top, 0),
                                       MultiplyMatrix(ScaleMatrix(scale, -scale, 1), TranslationMatrixXYZ(20, 20, 0)));
  gfx::RasterCanvas canvas(w, h);
  canvas.setAntialias(true);
  canvas.setPen(gfx::PenDesc{gfx::RGB(220, 0, 0), 1, gfx::psSolid});
  for (const double x : {mtext->GetPoint().X, mtext->GetPoint().X + width}) {
    const TFPoint a = TransformPoint({x, box.Top, 0}, view), b = TransformPoint({x, box.Bottom, 0}, view);
    const gfx::Point edge[] = {{RoundToInt32(a.X), RoundToInt32(a.Y)}, {RoundToInt32(b.X), RoundToInt32(b.Y)}};
    canvas.polyline(edge);
  }
  texttest::TTextPainter painter{doc, &canvas, view};
  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  params.DrawMatrix = IdentityMatrix;
  doc->SetParams(&params);
  mtext->DoIterate(doc, {&texttest::TTextPainter::Paint, &painter}, {});
  doc->SetParams(nullptr);
  EXPECT_GT(painter.Texts, 40);
  const auto png = qtest::ArtifactsDir() / "mtext_paragraph_alignment.png";
  gfx::WritePng(canvas, png);
  EXPECT_TRUE(std::filesystem::exists(png));
}
