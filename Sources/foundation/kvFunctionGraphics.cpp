/*
 * Keeps a stack of optional clip regions, reports screen measurements, and sizes, stretches and
 * copies pictures. The two stretch functions share one path: SizeGraphicTarget settles the
 * target's size, and drawing follows unless it reports an empty source. GraphicToBitmap makes its
 * own target instead and falls back on DrawnBitmap where a plain copy will not do.
 */
#include "foundation/kvFunctionGraphics.h"

#include "foundation/kvBitmap.h"
#include "platform/gfx/RasterCanvas.h"

namespace {

// A 24-bit bitmap of w x h with the picture stretched over it.
gfx::Bitmap DrawnBitmap(const gfx::Graphic& g, int w, int h) {
  gfx::Bitmap bmp(w, h, gfx::pf24bit);
  gfx::RasterCanvas& c = bmp.canvas();
  c.drawGraphic(c.clipBox(), g);
  return bmp;
}

}  // namespace

void TkvStackRegions::Push(std::optional<gfx::Region> Rgn) { FItems.push_back(std::move(Rgn)); }

// No region comes back both for an empty stack and for an entry pushed without one; test Count()
// first where the difference matters.
std::optional<gfx::Region> TkvStackRegions::Pop() {
  if (FItems.empty()) return std::nullopt;
  std::optional<gfx::Region> r = std::move(FItems.back());
  FItems.pop_back();
  return r;
}

void TkvStackRegions::Clear() { FItems.clear(); }

void OffsetRegionToDevice(const gfx::Canvas&, gfx::Region&) {}

int ScreenDeviceCaps(int Index) {
  const gfx::ScreenMetrics screen = gfx::Screen();
  switch (Index) {
    case gfx::HORZSIZE: return static_cast<int>(Round(screen.width * screen.mmPerPixel));
    case gfx::VERTSIZE: return static_cast<int>(Round(screen.height * screen.mmPerPixel));
    case gfx::HORZRES: return screen.width;
    case gfx::VERTRES: return screen.height;
    case gfx::BITSPIXEL: return 32;
    case gfx::PLANES: return 1;
    case gfx::NUMCOLORS: return -1;
    case gfx::LOGPIXELSX:
    case gfx::LOGPIXELSY: return gfx::kScreenPixelsPerInch;
    default: return 0;
  }
}

TPoint ScreenResolution() {
  const gfx::ScreenMetrics screen = gfx::Screen();
  return {screen.width, screen.height};
}

// The canvas layer numbers its pixel formats as the picture classes do.
static_assert(static_cast<int>(gfx::pfCustom) == static_cast<int>(pfCustom) &&
              static_cast<int>(gfx::pf32bit) == static_cast<int>(pf32bit));

// The cast carries the number over unchanged, so the two enumerations must stay aligned value by
// value.
TPixelFormat GetGraphicPixelFormat(const gfx::Graphic& Graphic) { return static_cast<TPixelFormat>(Graphic.pixelFormat()); }

std::unique_ptr<gfx::Graphic> GraphicToBitmap(const gfx::Graphic& Graphic, bool Raw) {
  try {
    std::optional<gfx::Bitmap> result;
    if (auto* b = dynamic_cast<const gfx::Bitmap*>(&Graphic)) {
      try {
        if (b->pixelFormat() != gfx::pfDevice && b->pixelFormat() != gfx::pfCustom)
          result.emplace(*b);
        else
          result.emplace(DrawnBitmap(*b, b->width(), b->height()));
      } catch (const std::exception&) {
        // An empty result sends a bitmap that could not be copied or drawn at its own size on to
        // the scaled drawing below, so the call does not fail yet.
        result.reset();
      }
    }
    if (!result) {
      int w = Graphic.width(), h = Graphic.height();
      int larger = std::max(w, h);
      if (larger > 4096) {
        // Both sides are scaled by the original larger one: 8192 x 1000 becomes 4096 x 500. The
        // product is taken in 64 bits because a side of 524288 times 4096 already passes the int
        // range.
        w = static_cast<int>(static_cast<int64_t>(w) * 4096 / larger);
        h = static_cast<int>(static_cast<int64_t>(h) * 4096 / larger);
      }
      // A thin picture can scale down to nothing: 10000 x 1 gives a height of 4096 / 10000 = 0,
      // which is raised to 1 here.
      result.emplace(DrawnBitmap(Graphic, std::max(w, 1), std::max(h, 1)));
    }
    if (!Raw) {
      auto bitmap = std::make_unique<TkvBitmap>();
      bitmap->assign(*result);
      return bitmap;
    }
    return std::make_unique<gfx::Bitmap>(std::move(*result));
  } catch (const std::exception&) {
    return nullptr;
  }
}

void SetGraphicSize(gfx::Graphic& Graphic, int W, int H) { Graphic.setSize(W, H); }

void SetBitmapSize(gfx::Bitmap& Bitmap, int W, int H) { Bitmap.setSize(W, H); }

void SetBitmapSizeAs(gfx::Bitmap& Bitmap, const gfx::Graphic& Other) { Bitmap.setSize(Other.width(), Other.height()); }

bool SizeGraphicTarget(const gfx::Graphic& Graphic, gfx::Graphic& Target) {
  const int gw = Graphic.width(), gh = Graphic.height();
  if (Graphic.empty() || gw <= 0 || gh <= 0) {
    Target.setSize(0, 0);
    return true;
  }
  int w = Target.width(), h = Target.height();
  if (w <= 0 && h <= 0) {
    w = gw;
    h = gh;
  } else if (w <= 0) {
    // For a 400 x 200 picture, a target of height 100 without a width becomes 100 * 400 / 200 =
    // 200 wide.
    w = gfx::MulDiv(h, gw, gh);
  } else if (h <= 0) {
    h = gfx::MulDiv(w, gh, gw);
  }
  Target.setSize(w, h);
  auto* source = dynamic_cast<const gfx::Bitmap*>(&Graphic);
  auto* target = dynamic_cast<gfx::Bitmap*>(&Target);
  if (source && target) target->setPalette(source->palette());
  return false;
}

void StretchGraphicToBitmap(const gfx::Graphic& Graphic, gfx::Bitmap& Bitmap) {
  if (SizeGraphicTarget(Graphic, Bitmap)) return;
  // The size is read back from the bitmap because SizeGraphicTarget may just have changed it.
  Graphic.draw(Bitmap.canvas(), gfx::Rect{0, 0, Bitmap.width(), Bitmap.height()});
}

void StretchGraphicToMetafile(const gfx::Graphic& Graphic, gfx::Metafile& Metafile) {
  if (SizeGraphicTarget(Graphic, Metafile)) return;
  gfx::RecordingCanvas canvas(Metafile);
  Graphic.draw(canvas, gfx::Rect{0, 0, Metafile.width(), Metafile.height()});
}
