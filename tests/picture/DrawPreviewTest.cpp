// The 180 x 85 preview a DWG file carries, on real pixels: an empty drawing all white, a line where the stretched
// fit puts it with white margins, a solid hatch filled, the 8-bit BMP it is stored as, and the DWG writer storing
// that very bitmap.
#include <filesystem>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "dxf/DXF.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvHatch.h"
#include "picture/PreviewBitmap.h"
#include "picture/kvPalette8.h"
#include "platform/Streams.h"
#include "platform/gfx/BmpIO.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"

namespace {

// A picture as a DWG writer draws it: the library's defaults (border, stretch) left as they are.
TObjectPtr<dtest::TDrawPicture> DrawPvPicture()
{
  RegisterComplexEntityClasses();
  InitializePictureModule();
  TObjectPtr<dtest::TDrawPicture> picture(new dtest::TDrawPicture());
  picture->GetConverter()->LayerByName(u"0");
  picture->GetConverter()->GetSection(csEntities);
  picture->SetStretch(true);
  return picture;
}

bool DrawPvAllWhite(const gfx::Bitmap& ABitmap, int AX0, int AY0, int AX1, int AY1)
{
  return dtest::DrawInkIn(ABitmap, AX0, AY0, AX1, AY1) == 0;
}

void DrawPvSave(const gfx::Bitmap& ABitmap, const char* AName)
{
  gfx::WritePng(ABitmap, qtest::ArtifactsDir() / AName);
}

}  // namespace

TEST(DrawPreview, EmptyDrawingIsAllWhite)
{
  auto picture = DrawPvPicture();
  picture->GetExtents();
  const gfx::Bitmap bitmap = DrawPreviewBitmap(*picture);
  ASSERT_EQ(bitmap.width(), 180);
  ASSERT_EQ(bitmap.height(), 85);
  EXPECT_TRUE(DrawPvAllWhite(bitmap, 0, 0, 179, 84));
}

// A picture that draws one colour gets its preview without drawing: the same bytes as the drawn one, for the
// background it fills, a background left out, a transparent picture, and the grey of a layout shown as a plot.
TEST(DrawPreview, BlankPreviewIsTheDrawnOne)
{
  struct Case {
    const char* Name;
    TColor Background;
    bool ShowBackground;
    bool Transparent;
  };
  const Case cases[] = {{"default", 0xFFFFFF, true, false},
                        {"dark background", 0x000000, true, false},
                        {"coloured background", 0x3366CC, true, false},
                        {"background not shown", 0x3366CC, false, false},
                        {"transparent", 0x3366CC, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = DrawPvPicture();
    picture->GetExtents();
    picture->SetBackgroundColor(c.Background);
    picture->SetIsShowBackground(c.ShowBackground);
    picture->setTransparent(c.Transparent);
    TColor blank = 0;
    ASSERT_TRUE(picture->DrawsBlank(blank));
    plat::TMemoryStream drawn, made;
    gfx::WriteBmp(BitmapToPalette8(DrawPreviewBitmap(*picture)), drawn);
    gfx::WriteBmp(DrawPreviewDib(*picture), made);
    EXPECT_EQ(made.Bytes(), drawn.Bytes());
  }
}

TEST(DrawPreview, APictureWithEntitiesOrAPlotSheetIsDrawn)
{
  TColor blank = 0;
  auto sheet = DrawPvPicture();
  sheet->GetExtents();
  sheet->SetShowPlotSetting(true);
  EXPECT_FALSE(sheet->DrawsBlank(blank));
  auto line = DrawPvPicture();
  TObjectPtr<TkvDXFLine> made(new TkvDXFLine());
  made->SetPoint({0, 0, 0});
  made->SetPoint1({10, 5, 0});
  dtest::DrawAdd(*line, std::move(made));
  line->GetExtents();
  EXPECT_FALSE(line->DrawsBlank(blank));
}

// Line.dxf holds one line from (21.61, 2.81) to (11.03, 16.64): stretched into the middle 144 x 68 pixels, it runs
// from the bottom right corner of that area to its top left, and the margins stay white.
TEST(DrawPreview, LineLiesWhereTheStretchedFitPutsIt)
{
  RegisterComplexEntityClasses();
  InitializePictureModule();
  RegisterDXFReader();
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::filesystem::path file = samples / "dwg-dxf/2007/Line.dxf";
  QV_SKIP_UNLESS(std::filesystem::exists(file), "the sample " + file.string());
  TObjectPtr<TkvCADImage> picture = CreateCADImage(FindCADFileClass(u".dxf"));
  ASSERT_TRUE(picture);
  picture->LoadFromFile(Utf8ToUnicode(file.string()));
  ASSERT_EQ(picture->GetConverter()->GetSection(csEntities)->GetCount(), 1);  // the line, read from the file
  picture->SetStretch(false);  // the preview stretches whatever the picture shows, and puts the setting back
  const gfx::Bitmap bitmap = DrawPreviewBitmap(*picture);
  EXPECT_FALSE(picture->GetStretch());
  DrawPvSave(bitmap, "preview_Line.png");
  // Margins: 18 pixels left and right, 8 or 9 above and below.
  EXPECT_TRUE(DrawPvAllWhite(bitmap, 0, 0, 16, 84));
  EXPECT_TRUE(DrawPvAllWhite(bitmap, 163, 0, 179, 84));
  EXPECT_TRUE(DrawPvAllWhite(bitmap, 0, 0, 179, 6));
  EXPECT_TRUE(DrawPvAllWhite(bitmap, 0, 78, 179, 84));
  // Dark at both ends and in the middle of the diagonal.
  EXPECT_GT(dtest::DrawInkIn(bitmap, 16, 6, 21, 11), 0);
  EXPECT_GT(dtest::DrawInkIn(bitmap, 158, 73, 163, 78), 0);
  EXPECT_GT(dtest::DrawInkIn(bitmap, 88, 40, 92, 45), 0);
  EXPECT_TRUE(DrawPvAllWhite(bitmap, 20, 60, 60, 77));  // below the diagonal, left
}

// A solid hatch over the whole drawing fills the middle of the preview.
TEST(DrawPreview, SolidHatchIsFilled)
{
  auto picture = DrawPvPicture();
  TObjectPtr<TkvCADHatch> made(new TkvCADHatch());
  Tkv2DBoundaryList* path = made->AddBoundaryList(1);
  const TF2DPoint corners[4] = {{0, 0}, {40, 0}, {40, 20}, {0, 20}};
  for (int i = 0; i < 4; ++i) {
    auto* edge = new Tkv2DLine();
    edge->SetStartPoint(corners[i]);
    edge->SetEndPoint(corners[(i + 1) % 4]);
    path->Add(edge);
  }
  made->SetFillStyle(fsSolid);
  dtest::DrawAdd(*picture, std::move(made));
  picture->GetExtents();
  const gfx::Bitmap bitmap = DrawPreviewBitmap(*picture);
  DrawPvSave(bitmap, "preview_solid_hatch.png");
  // Every pixel of the middle is inked; the margins are white.
  EXPECT_EQ(dtest::DrawInkIn(bitmap, 22, 12, 157, 72), 136 * 61);
  EXPECT_TRUE(DrawPvAllWhite(bitmap, 0, 0, 15, 84));
  EXPECT_TRUE(DrawPvAllWhite(bitmap, 0, 0, 179, 5));
}

// 8 bits over a table of 256 colours: a 40-byte header, 1024 bytes of table and 85 rows of 180 bytes, after the
// 14-byte file header.
TEST(DrawPreview, BitmapIsEightBitsOf256Colours)
{
  auto picture = DrawPvPicture();
  rtest::RenderAddLine(picture->GetConverter(), {0, 0, 0}, {10, 5, 0});
  picture->GetExtents();
  const gfx::Dib dib = DrawPreviewDib(*picture);
  EXPECT_EQ(dib.bitCount, 8);
  EXPECT_EQ(dib.colors.size(), 256u);
  plat::TMemoryStream saved;
  gfx::WriteBmp(dib, saved);
  EXPECT_EQ(saved.Bytes().size() - 14, 16364u);
  // The reduced pixels keep the drawing: white margins, black ink.
  const gfx::Bitmap back = gfx::DibToBitmap(dib);
  EXPECT_EQ(back.pixel(0, 0), 0xFFFFFFu);
  EXPECT_GT(dtest::DrawInkIn(back, 0, 0, 179, 84), 0);
}

// The DWG writer's preview section holds the preview's bitmap byte for byte (stretched, without antialiasing), even
// for a picture shown unstretched with antialiasing on; the picture keeps its own setting.
TEST(DrawPreview, DWGWriterStoresThePreviewBitmap)
{
  auto picture = qtest::NewDWGPicture();
  qtest::AddDWGLine(*picture, {0, 0, 0}, {100, 30, 0});
  qtest::AddDWGLine(*picture, {0, 30, 0}, {100, 0, 0});
  picture->GetExtents();
  picture->SetStretch(false);
  plat::TMemoryStream expected;
  gfx::WriteBmp(DrawPreviewDib(*picture), expected);
  qtest::TDWGTestWriter writer(picture.get());
  writer.WriteDWGPreview(220);
  const std::vector<uint8_t>& section = writer.GetSectionData(dsPreview);
  // 39 bytes of section head, 80 of header data, the bitmap without its 14-byte file header, the end sentinel.
  ASSERT_EQ(section.size(), 39u + 80u + (expected.Bytes().size() - 14) + 16u);
  EXPECT_TRUE(std::equal(expected.Bytes().begin() + 14, expected.Bytes().end(), section.begin() + 119));
  EXPECT_FALSE(picture->GetStretch());
  // Both diagonals cross in the middle: something was drawn at all.
  EXPECT_FALSE(DrawPvAllWhite(DrawPreviewBitmap(*picture), 80, 30, 100, 55));
}
