// A formatted MTEXT drawn for a person to look at: build/test/artifacts/mtext.png. Top: coloured words, a fraction
// and a diagonal fraction in DejaVu Sans, then a paragraph wrapped in a column of 110 units (its box in grey, the
// column's right edge in red), centred (attachment 2). Bottom: the same kind of text through the test SHX font, and
// a TEXT whose underline codes draw through an internal MTEXT.
#include <filesystem>

#include <gtest/gtest.h>

#include "MTextTestDocument.h"
#include "TextPainter.h"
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
