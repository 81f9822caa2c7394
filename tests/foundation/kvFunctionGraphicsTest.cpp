#include <gtest/gtest.h>

#include "foundation/kvBitmap.h"
#include "foundation/kvFunctionGraphics.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"

namespace graphics_test {
using namespace gfx;

TEST(kvFunctionGraphics, StackOfRegions) {
  TkvStackRegions stack;
  EXPECT_FALSE(stack.Pop().has_value()) << "an empty stack gives no region";
  stack.Push(Region(Rect{0, 0, 5, 5}));
  stack.Push(std::nullopt);  // "no clip region" is kept as such
  stack.Push(Region(Rect{1, 1, 2, 2}));
  EXPECT_EQ(stack.Count(), 3);
  EXPECT_EQ(stack.Pop(), Region(Rect{1, 1, 2, 2}));
  EXPECT_FALSE(stack.Pop().has_value());
  EXPECT_EQ(stack.Count(), 1);
  stack.Clear();
  EXPECT_EQ(stack.Count(), 0);
  Region r(Rect{3, 3, 4, 4});
  RasterCanvas canvas(10, 10);
  OffsetRegionToDevice(canvas, r);
  EXPECT_EQ(r, Region(Rect{3, 3, 4, 4}));
}

TEST(kvFunctionGraphics, PixelFormatOfAPicture) {
  EXPECT_EQ(GetGraphicPixelFormat(Bitmap(2, 2, gfx::pf8bit)), ::pf8bit);
  EXPECT_EQ(GetGraphicPixelFormat(Bitmap(2, 2, gfx::pf1bit)), ::pf1bit);
  EXPECT_EQ(GetGraphicPixelFormat(Metafile(2, 2)), ::pfCustom);
  EXPECT_EQ(GetGraphicPixelFormat(PngGraphic()), ::pfCustom);
}

TEST(kvFunctionGraphics, Sizing) {
  Bitmap b(2, 2);
  SetBitmapSize(b, 7, 3);
  EXPECT_EQ(b.width(), 7);
  SetBitmapSizeAs(b, Metafile(11, 12));
  EXPECT_EQ(b.height(), 12);
  Metafile mf;
  SetGraphicSize(mf, 5, 6);
  EXPECT_EQ(mf.width(), 5);
  PngGraphic png;
  EXPECT_THROW(SetGraphicSize(png, 1, 1), EInvalidGraphicOperation);
}

TEST(kvFunctionGraphics, ScreenCapabilitiesFollowTheScreenSetting) {
  // The default screen: 1920 x 1080 at 96 pixels per inch.
  EXPECT_EQ(ScreenResolution(), (TPoint{1920, 1080}));
  const struct {
    int index, value;
  } defaults[] = {{HORZRES, 1920}, {VERTRES, 1080}, {HORZSIZE, 508}, {VERTSIZE, 286}, {LOGPIXELSX, 96},
                  {LOGPIXELSY, 96}, {BITSPIXEL, 32},  {PLANES, 1},     {NUMCOLORS, -1},  {0, 0},
                  {-5, 0},          {1000, 0}};
  for (const auto& c : defaults) EXPECT_EQ(ScreenDeviceCaps(c.index), c.value) << c.index;
  // Another screen: its size in pixels and in millimetres change, the logical resolution stays.
  const ScreenMetrics saved = Screen();
  SetScreen(ScreenMetrics{1280, 1024, 0.25});
  EXPECT_EQ(ScreenResolution(), (TPoint{1280, 1024}));
  EXPECT_EQ(ScreenDeviceCaps(HORZSIZE), 320);
  EXPECT_EQ(ScreenDeviceCaps(VERTSIZE), 256);
  EXPECT_EQ(ScreenDeviceCaps(VERTRES), 1024);
  EXPECT_EQ(ScreenDeviceCaps(LOGPIXELSY), 96);
  SetScreen(saved);
}

TEST(kvFunctionGraphics, GraphicToBitmap) {
  // A bitmap of a real format is copied with its format.
  Bitmap src(3, 2, gfx::pf8bit);
  src.setPixel(2, 1, RGB(10, 20, 30));
  auto copy = GraphicToBitmap(src, true);
  ASSERT_TRUE(copy);
  auto* cb = dynamic_cast<Bitmap*>(copy.get());
  ASSERT_TRUE(cb);
  EXPECT_EQ(cb->pixelFormat(), gfx::pf8bit);
  EXPECT_EQ(cb->pixel(2, 1), RGB(10, 20, 30));
  // A device-format bitmap is drawn onto a 24-bit one.
  src.setPixelFormat(gfx::pfDevice);
  auto drawn = GraphicToBitmap(src, true);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->pixelFormat(), gfx::pf24bit);
  EXPECT_EQ(static_cast<Bitmap&>(*drawn).pixel(2, 1), RGB(10, 20, 30));
  // Any other picture is drawn, its larger side brought down to 4096.
  Metafile mf(8192, 100);
  {
    RecordingCanvas rec(mf);
    rec.setBrush(BrushDesc{RGB(255, 0, 0), bsSolid, nullptr});
    rec.fillRect({0, 0, 4096, 100});
  }
  auto pic = GraphicToBitmap(mf, true);
  ASSERT_TRUE(pic);
  auto& pb = static_cast<Bitmap&>(*pic);
  EXPECT_EQ(pb.width(), 4096);
  EXPECT_EQ(pb.height(), 50);
  EXPECT_EQ(pb.pixel(100, 10), RGB(255, 0, 0));
  EXPECT_EQ(pb.pixel(3000, 10), clWhite);
  // An empty picture still gives a 1 x 1 bitmap.
  auto one = GraphicToBitmap(Metafile(0, 0), true);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->width(), 1);

  // Unless raw, the result is the library's own bitmap holding the copy.
  auto wrapped = GraphicToBitmap(src, false);
  auto* kv = dynamic_cast<TkvBitmap*>(wrapped.get());
  ASSERT_TRUE(kv);
  EXPECT_EQ(kv->GetPixelFormat(), ::pf24bit);
  EXPECT_EQ(kv->width(), 3);
  const uint8_t* bottom = kv->GetScanLine(1);
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom[6], 30);  // blue, green, red of the pixel (2, 1)
  EXPECT_EQ(bottom[8], 10);
  EXPECT_FALSE(dynamic_cast<TkvBitmap*>(GraphicToBitmap(src, true).get()));
}

}  // namespace graphics_test
