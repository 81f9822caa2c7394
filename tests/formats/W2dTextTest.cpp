// W2D texts as a plot stamp along a sheet's border has them: turned by the font's rotation or by the direction of the
// text's bounds, each with its width scale and oblique angle, read into the text entity and drawn by the renderer
// turned as the text says, from a W2D stream and from a sheet of a DWF package (its own layout). The stamp at 90
// degrees beside its border line goes to build/test/artifacts/w2d_plot_stamp.png for a person to look at.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayouts.h"
#include "formats/DWFImage.h"
#include "formats/W2DImage.h"
#include "platform/Streams.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"
#include "support/TextInk.h"
#include "support/W2DWriter.h"
#include "text/DXFConvText.h"
#include "ZipTestSupport.h"

namespace w2d_text_test {

using w2dtest::W2DWriter;

constexpr const char* StampText = "'PLOTTED 2026-12-15 SHEET A1'";
constexpr int StampHeight = 1000;  // the font's height; the text is 0.64 of it high

// An angle of the font opcode: a word of 65,536ths of a full turn.
int W2dAngle(double ADegrees) { return static_cast<int>(std::lround(ADegrees * 65536 / 360)) & 0xFFFF; }

// The font opcode: "Arial" at the stamp's height turned by AFontRotation, with the width scale and the oblique angle.
W2DWriter& W2dFont(W2DWriter& AWriter, double AFontRotation, double AWidthScale = 1, double AOblique = 0)
{
  AWriter.Raw("\x06").Word(0x0001 | 0x0020 | 0x0040 | 0x0080 | 0x0200).Raw("'Arial'").Int32(StampHeight);
  return AWriter.Word(W2dAngle(AFontRotation)).Word(static_cast<int>(AWidthScale * 1024)).Word(W2dAngle(AOblique));
}

// The stamp at the origin: a plain text, or a text with options whose bounds run along ABoundsX, ABoundsY (their
// corners relative to each other, as the opcode stores them).
W2DWriter& W2dStamp(W2DWriter& AWriter, bool AWithOptions, int ABoundsX = 0, int ABoundsY = 0)
{
  if (!AWithOptions) return AWriter.Raw("x").Point32(0, 0).Raw(StampText);
  AWriter.Raw("\x18").Point32(0, 0).Raw(StampText).Byte(1).Byte(1);
  return AWriter.Point32(0, 0)
      .Point32(ABoundsX, ABoundsY)
      .Point32(-ABoundsY / 30, ABoundsX / 30)
      .Point32(-ABoundsX, -ABoundsY);
}

// The picture a stream loads into, and the first text it made: read as a W2D stream, or as the second sheet of a DWF
// package (the first sheet a border line) in a layout of its own.
struct W2dTextPicture {
  std::unique_ptr<TkvCADImage> Image;
  TkvDXFText* Text = nullptr;

  W2dTextPicture(const std::string& AStream, bool AInPackage)
  {
    if (!AInPackage) {
      auto image = std::make_unique<TkvW2DImage>();
      plat::TMemoryStream stream{std::vector<uint8_t>(AStream.begin(), AStream.end())};
      image->loadFromStream(stream);
      TkvDXFGroup* model = image->GetConverter()->GetSection(csEntities);
      for (int i = 0; model && !Text && i < model->GetCount(); ++i)
        Text = dynamic_cast<TkvDXFText*>(model->GetEntity(i));
      Image = std::move(image);
      return;
    }
    ziptest::ZipBuilder zip;
    zip.Add("sheets/border.w2d", W2DWriter().Line32(-200, -200, 0, 20000).Bytes, 8);
    zip.Add("sheets/stamp.w2d", AStream, 8);
    zip.Add("manifest.xml",
            "<?xml version=\"1.0\"?><dwf:Manifest xmlns:dwf=\"x\"><Sections>"
            "<Section title=\"Border\"><Toc><Resource href=\"sheets/border.w2d\"/></Toc></Section>"
            "<Section title=\"Stamp\"><Toc><Resource href=\"sheets/stamp.w2d\"/></Toc></Section>"
            "</Sections></dwf:Manifest>",
            8);
    auto image = std::make_unique<TkvDWFImage>();
    plat::TMemoryStream stream{zip.Build()};
    image->loadFromStream(stream);
    EXPECT_EQ(image->LayoutsCount(), 2);
    TkvDXFLayout* sheet = image->LayoutsCount() > 1 ? image->GetLayout(1) : nullptr;
    TkvDXFBlock* block = sheet ? sheet->GetPaperSpaceBlockIfAny() : nullptr;
    for (int i = 0; block && !Text && i < block->GetCount(); ++i) Text = dynamic_cast<TkvDXFText*>(block->GetEntity(i));
    if (sheet) image->SetCurrentLayout(sheet);
    Image = std::move(image);
  }

  // Drawn as the render tool draws a picture: fitted into the bitmap with its proportions kept (no antialiasing).
  gfx::Bitmap Draw(int AWidth, int AHeight)
  {
    gfx::Bitmap bitmap(AWidth, AHeight, gfx::pf24bit);
    bitmap.canvas().setAntialias(false);
    Image->GetExtents();
    Image->SetStretch(false);
    Image->Draw(bitmap.canvas(), {0, 0, AWidth, AHeight});
    return bitmap;
  }
};

TEST(W2dText, PlotStampsAreReadAndDrawnTurnedAsTheyAre)
{
  const struct {
    const char* Name;
    double FontRotation;
    bool WithOptions;
    int BoundsX, BoundsY;
    double Angle;  // of the text
  } cases[] = {
      {"plain text, font at 90", 90, false, 0, 0, 90},
      {"plain text, font at 30", 30, false, 0, 0, 30},
      {"text with options along its bounds at 90", 90, true, 0, 12000, 90},
      {"text with options along its bounds at 30", 0, true, 8660, 5000, 30},
      {"text with options without a direction keeps the font's", 30, true, 0, 0, 30},
  };
  for (const auto& c : cases)
    for (const bool inPackage : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (inPackage ? ", DWF package sheet" : ", W2D stream"));
      W2DWriter w;
      W2dStamp(W2dFont(w, c.FontRotation), c.WithOptions, c.BoundsX, c.BoundsY);
      W2dTextPicture picture(w.Bytes, inPackage);
      ASSERT_NE(picture.Text, nullptr);
      EXPECT_NEAR(picture.Text->GetRotation(), c.Angle, 0.01);
      std::vector<TFPoint> box = textink::TurnedBox(picture.Image->GetConverter(), *picture.Text);
      const gfx::Bitmap bitmap = picture.Draw(300, 300);
      for (TFPoint& corner : box) corner = picture.Image->GetFPoint(corner);
      textink::ExpectInkInTurnedBox(bitmap, box);
    }
}

// The font's width scale and oblique angle are the text's width factor and oblique angle (a backward lean is
// stored as the model keeps it, below 180 degrees), for a plain text and for one turned by its bounds.
TEST(W2dText, WidthScaleAndObliqueAngleReachTheText)
{
  const struct {
    double WidthScale, Oblique;
  } cases[] = {{0.5, 0}, {1, 15}, {2, -20}, {0.75, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.WidthScale) + " " + std::to_string(c.Oblique));
    W2DWriter w;
    W2dStamp(W2dStamp(W2dFont(w, 90, c.WidthScale, c.Oblique), false), true, 8660, 5000);
    W2dTextPicture picture(w.Bytes, false);
    TkvDXFGroup* model = picture.Image->GetConverter()->GetSection(csEntities);
    ASSERT_EQ(model->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
      auto* text = dynamic_cast<TkvDXFText*>(model->GetEntity(i));
      ASSERT_NE(text, nullptr);
      EXPECT_NEAR(text->GetScale(), c.WidthScale, 1e-9);
      EXPECT_NEAR(text->GetObliqueAngle(), NormalizeObliqueAngle(c.Oblique), 0.01);
      EXPECT_NEAR(text->GetRotation(), i == 0 ? 90 : 30, 0.01) << "text " << i;
    }
  }
}

// The stamp at 90 degrees beside the sheet's border line, drawn for a person to look at.
TEST(W2dText, PlotStampPicture)
{
  W2DWriter w;
  W2dStamp(W2dFont(w.Raw("(Color 200,0,0,255)"), 90), false);
  w.Raw("(Color 0,0,200,255)").Line32(300, -2000, 0, 24000);
  W2dTextPicture picture(w.Bytes, false);
  ASSERT_NE(picture.Text, nullptr);
  const gfx::Bitmap bitmap = picture.Draw(200, 600);
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / "w2d_plot_stamp.png");
  int ink = 0;
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x) ink += bitmap.pixel(x, y) != 0xFFFFFF;
  EXPECT_GT(ink, 300);
}

}  // namespace w2d_text_test
