// The PCL part of the plot-file reader: raster rows into images, blank rows, planes, compression, cursor moves,
// palettes and the colour-state stack, and escape sequences cut short.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entities/DXFConvImages.h"
#include "formats/HpglTestSupport.h"
#include "formats/PCLReader.h"
#include "foundation/kvBitmap.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

namespace pcl_reader_test {

using hpgl_test::ReadHpgl;

// The bitmap of an image entity.
const TkvBitmap* PclBitmapOf(TkvDXFImageEnt* AImage)
{
  TkvPicture* picture = AImage ? AImage->GetPicture() : nullptr;
  return picture ? dynamic_cast<const TkvBitmap*>(picture->GetGraphic()) : nullptr;
}

std::string PclRow(const std::string& ABytes) { return "\x1B*b" + std::to_string(ABytes.size()) + "W" + ABytes; }

TEST(PclReader, TwoRowsMakeAOneBitImage)
{
  const auto r = ReadHpgl("\x1B*r1A\x1B*b0M" + PclRow(std::string("\xFF\x00", 2)) + PclRow("\x0F\xF0") + "\x1B*rB");
  const auto images = r.Of<TkvDXFImageEnt>();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_DOUBLE_EQ(images[0]->GetSize().X, 16);
  EXPECT_DOUBLE_EQ(images[0]->GetSize().Y, 2);
  EXPECT_TRUE(images[0]->IsMonoChrome());
  const TkvBitmap* bitmap = PclBitmapOf(images[0]);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetPixelFormat(), pf1bit);
  EXPECT_EQ(bitmap->GetScanLine(0)[0], 0xFF);
  EXPECT_EQ(bitmap->GetScanLine(0)[1], 0x00);
  EXPECT_EQ(bitmap->GetScanLine(1)[0], 0x0F);
  EXPECT_EQ(bitmap->GetScanLine(1)[1], 0xF0);
  // 300 dpi: 16 pixels are 16 x 1016 / 300 plotter units.
  const TFPoint u = images[0]->GetUVector();
  EXPECT_NEAR(std::hypot(u.X, u.Y) * 16, 16 * 1016.0 / 300 * 0.025, 1e-9);
  // The rows flushed: the reader holds none afterwards, and a read without the end flushes at the end of the file.
  EXPECT_EQ(r.Reader->PCL().RowCount(), 0);
  const auto unfinished = ReadHpgl("\x1B*r1A" + PclRow("\xAA"));
  EXPECT_EQ(unfinished.Of<TkvDXFImageEnt>().size(), 1u);
}

TEST(PclReader, BlankRowsCompressionAndPlanes)
{
  // Five blank rows before one row: six rows, the first five left as the bitmap's initial pixels.
  const auto blank = ReadHpgl("\x1B*r1A\x1B*b5Y" + PclRow("\xFF") + "\x1B*rB");
  ASSERT_EQ(blank.Of<TkvDXFImageEnt>().size(), 1u);
  EXPECT_DOUBLE_EQ(blank.Of<TkvDXFImageEnt>()[0]->GetSize().Y, 6);
  EXPECT_EQ(PclBitmapOf(blank.Of<TkvDXFImageEnt>()[0])->GetScanLine(5)[0], 0xFF);
  EXPECT_EQ(PclBitmapOf(blank.Of<TkvDXFImageEnt>()[0])->GetScanLine(0)[0], 0x00);
  // An empty row is a row of zero bytes, not a blank one.
  const auto empty = ReadHpgl("\x1B*r1A\x1B*b0W" + PclRow("\xFF") + "\x1B*rB");
  ASSERT_EQ(empty.Of<TkvDXFImageEnt>().size(), 1u);
  EXPECT_DOUBLE_EQ(empty.Of<TkvDXFImageEnt>()[0]->GetSize().Y, 2);
  EXPECT_EQ(PclBitmapOf(empty.Of<TkvDXFImageEnt>()[0])->GetScanLine(0)[0], 0x00);
  // Run-length rows: 02 AA 00 BB gives AA AA AA BB (32 pixels).
  const auto rle = ReadHpgl("\x1B*r1A\x1B*b1M" + PclRow(std::string("\x02\xAA\x00\xBB", 4)) + "\x1B*rB");
  ASSERT_EQ(rle.Of<TkvDXFImageEnt>().size(), 1u);
  EXPECT_DOUBLE_EQ(rle.Of<TkvDXFImageEnt>()[0]->GetSize().X, 32);
  EXPECT_EQ(PclBitmapOf(rle.Of<TkvDXFImageEnt>()[0])->GetScanLine(0)[3], 0xBB);
  // Three planes (ESC*r3U): two V planes and a W plane merge into one byte per pixel, plane 1 the low bit.
  const auto planes = ReadHpgl("\x1B*r3U\x1B*r1A\x1B*b1V\x80\x1B*b1V\x40\x1B*b1W\xC0\x1B*rB");
  ASSERT_EQ(planes.Of<TkvDXFImageEnt>().size(), 1u);
  const TkvBitmap* merged = PclBitmapOf(planes.Of<TkvDXFImageEnt>()[0]);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->GetPixelFormat(), pf8bit);
  EXPECT_EQ(merged->GetScanLine(0)[0], 0x5);  // planes 1 and 3
  EXPECT_EQ(merged->GetScanLine(0)[1], 0x6);  // planes 2 and 3
  // Adaptive compression: a row of method 0, then two duplicates of it.
  const auto adaptive =
      ReadHpgl("\x1B*r1A\x1B*b5M" + PclRow(std::string("\x00\x00\x01\xF0\x05\x00\x02", 7)) + "\x1B*rB");
  ASSERT_EQ(adaptive.Of<TkvDXFImageEnt>().size(), 1u);
  EXPECT_DOUBLE_EQ(adaptive.Of<TkvDXFImageEnt>()[0]->GetSize().Y, 3);
  EXPECT_EQ(PclBitmapOf(adaptive.Of<TkvDXFImageEnt>()[0])->GetScanLine(2)[0], 0xF0);
}

TEST(PclReader, CursorMoves)
{
  // Without scaling the factors are 1: relative moves add up, absolute ones replace.
  const auto relative = ReadHpgl("\x1B*p+100X\x1B*p+100X\x1B*p-30Y");
  EXPECT_DOUBLE_EQ(relative.Reader->PCL().Cursor().X, 200);
  EXPECT_DOUBLE_EQ(relative.Reader->PCL().Cursor().Y, -30);
  const auto absolute = ReadHpgl("\x1B*p+100X\x1B*p100x250Y");
  EXPECT_DOUBLE_EQ(absolute.Reader->PCL().Cursor().X, 100);
  EXPECT_DOUBLE_EQ(absolute.Reader->PCL().Cursor().Y, 250);
  // With user scaling the values are multiplied by the scale.
  const auto scaled = ReadHpgl("SC0,100,0,100;\x1B*p+100X");
  EXPECT_NEAR(scaled.Reader->PCL().Cursor().X, 8128, 1e-6);
  // ESC%1A hands the pen to the cursor; ESC%1B the cursor back to the pen.
  const auto handed = ReadHpgl("PA400,200;\x1B%1A\x1B*p+100X\x1B%1BPD;");
  EXPECT_DOUBLE_EQ(handed.Reader->PenPos().X, 500);
  EXPECT_DOUBLE_EQ(handed.Reader->PenPos().Y, 200);
}

TEST(PclReader, PalettesAndColourStates)
{
  const auto entry = ReadHpgl("\x1B*v255A\x1B*v0B\x1B*v0C\x1B*v3I");
  EXPECT_EQ(entry.Reader->PCL().PaletteColor(3), 0x0000FFu);
  const auto simple = ReadHpgl("\x1B*r3U");
  EXPECT_EQ(simple.Reader->PCL().PaletteColor(0), 0xFFFFFFu);
  EXPECT_EQ(simple.Reader->PCL().PaletteColor(1), 0x0000FFu);
  EXPECT_EQ(simple.Reader->PCL().BitmapSetup().BitIndex, 3);
  // The pens take the palette too.
  EXPECT_EQ(simple.Reader->Pen(2).Color, 0x00FF00u);
  // ESC*v#W: the set-up bytes and the default palette of its bits per index.
  const auto configured = ReadHpgl(std::string("\x1B*v6W\x00\x01\x02\x08\x08\x08", 11));
  EXPECT_EQ(configured.Reader->PCL().BitmapSetup().BitIndex, 2);
  EXPECT_EQ(configured.Reader->PCL().PaletteColor(1), 0xFF0000u);
  // Push and pop bring the palette back; the stack is bounded.
  const auto popped = ReadHpgl("\x1B*p0P\x1B*v255A\x1B*v0B\x1B*v0C\x1B*v0I\x1B*p1P");
  EXPECT_EQ(popped.Reader->PCL().PaletteColor(0), 0xFFFFFFu);
  EXPECT_EQ(popped.Reader->PCL().ColourStateDepth(), 0);
  std::string pushes;
  for (int i = 0; i < 1000; ++i) pushes += "\x1B*p0P";
  EXPECT_EQ(ReadHpgl(pushes).Reader->PCL().ColourStateDepth(), kvPclMaxColourStates);
}

TEST(PclReader, CountsFromTheFileAreHeldToTheData)
{
  // A row that claims more bytes than there are, a huge blank count, a huge skip: the read ends cleanly.
  const auto cut = ReadHpgl("\x1B*r1A\x1B*b999999W\xFF\xFF");
  ASSERT_EQ(cut.Of<TkvDXFImageEnt>().size(), 1u);
  EXPECT_DOUBLE_EQ(cut.Of<TkvDXFImageEnt>()[0]->GetSize().X, 16);
  // Blank rows beyond the row limit are not kept: only blank rows make no image.
  EXPECT_TRUE(ReadHpgl("\x1B*r1A\x1B*b1999999999Y" + PclRow("\xFF")).Of<TkvDXFImageEnt>().empty());
  const auto blanks = ReadHpgl("\x1B*r1A\x1B*b100000Y" + PclRow("\xFF"));
  ASSERT_EQ(blanks.Of<TkvDXFImageEnt>().size(), 1u);
  EXPECT_DOUBLE_EQ(blanks.Of<TkvDXFImageEnt>()[0]->GetSize().Y, kvMaxBitmapSide);
  const auto skipped = ReadHpgl("\x1B(s99999999WSP3;");
  EXPECT_EQ(skipped.Reader->CurrentPen(), 1);
  // A duplicate-row flood shares one row and the image stays within the bitmap limits.
  const auto flood = ReadHpgl("\x1B*r1A\x1B*b5M" + PclRow(std::string("\x00\x00\x01\xF0\x05\xFF\xFF\x05\xFF\xFF", 10)) +
                              "\x1B*rB");
  ASSERT_EQ(flood.Of<TkvDXFImageEnt>().size(), 1u);
  EXPECT_DOUBLE_EQ(flood.Of<TkvDXFImageEnt>()[0]->GetSize().Y, kvMaxBitmapSide);
  // Unknown groups skip to the next escape; page ejects make pages.
  const auto pages = ReadHpgl("PD400,0;\x1B&k2GSP3;\x1B&l0HPD0,400;");
  EXPECT_EQ(pages.Reader->CurrentPen(), 1);
  EXPECT_EQ(pages.Doc->GetLayout(1)->GetName(), u"Page02");
  EXPECT_EQ(pages.Of<TkvFlatPoly>(1).size(), 1u);
}

TEST(PclReader, RasterImageDrawsWithItsPixels)
{
  // A 64 x 64 checkerboard of 8-pixel squares inside PCL: black where a square is set.
  std::string plot = "\x1B%1A\x1B*r1A\x1B*b0M";
  for (int y = 0; y < 64; ++y) {
    std::string row;
    for (int b = 0; b < 8; ++b) row.push_back(((b + y / 8) % 2) ? '\xFF' : '\x00');
    plot += PclRow(row);
  }
  plot += "\x1B*rB\x1B%0BPU0,0;PD400,0;";
  const auto image = hpgl_test::LoadHpglPicture(plot);
  TkvDXFEntity* block = image->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_NE(block, nullptr);
  TkvDXFImageEnt* raster = nullptr;
  for (int i = 0; i < block->GetCount(); ++i)
    if (auto* e = dynamic_cast<TkvDXFImageEnt*>(block->GetEntity(i))) raster = e;
  ASSERT_NE(raster, nullptr);
  EXPECT_DOUBLE_EQ(raster->GetSize().X, 64);
  gfx::Bitmap bitmap(400, 400, gfx::pf24bit);
  image->Draw(bitmap.canvas(), {0, 0, 400, 400});
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / "pcl_reader_checkerboard.png");
  int dark = 0, light = 0;
  for (int y = 0; y < 400; y += 4)
    for (int x = 0; x < 400; x += 4) ((bitmap.pixel(x, y) & 0xFF) < 128 ? dark : light) += 1;
  EXPECT_GT(dark, 1000);
  EXPECT_GT(light, 1000);
}

}  // namespace pcl_reader_test
