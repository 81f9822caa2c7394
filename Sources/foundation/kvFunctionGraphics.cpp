#include "foundation/kvFunctionGraphics.h"

#include <mutex>

#include "foundation/kvSysUtils.h"
#include "platform/gfx/RasterCanvas.h"

namespace {

std::mutex WrapperLock;
TkvBitmapWrapper& Wrapper() {
  static TkvBitmapWrapper w;
  return w;
}

// A 24-bit bitmap of w x h with the picture stretched over it.
gfx::Bitmap DrawnBitmap(const gfx::Graphic& g, int w, int h) {
  gfx::Bitmap bmp(w, h, gfx::pf24bit);
  gfx::RasterCanvas& c = bmp.canvas();
  c.drawGraphic(c.clipBox(), g);
  return bmp;
}

}  // namespace

void TkvStackRegions::Push(std::optional<gfx::Region> Rgn) { FItems.push_back(std::move(Rgn)); }

std::optional<gfx::Region> TkvStackRegions::Pop() {
  if (FItems.empty()) return std::nullopt;
  std::optional<gfx::Region> r = std::move(FItems.back());
  FItems.pop_back();
  return r;
}

void TkvStackRegions::Clear() { FItems.clear(); }

void OffsetRegionToDevice(const gfx::Canvas&, gfx::Region&) {}

gfx::PixelFormat BitCountToPixelFormat(int Bits) {
  switch (Bits) {
    case 1: return gfx::pf1bit;
    case 4: return gfx::pf4bit;
    case 8: return gfx::pf8bit;
    case 15: return gfx::pf15bit;
    case 16: return gfx::pf16bit;
    case 24: return gfx::pf24bit;
    case 32: return gfx::pf32bit;
    default: return gfx::pfCustom;
  }
}

gfx::PixelFormat GetGraphicPixelFormat(const gfx::Graphic& Graphic) { return Graphic.pixelFormat(); }

void SetGraphicToBitmapWrapper(TkvBitmapWrapper W) {
  std::lock_guard<std::mutex> lock(WrapperLock);
  Wrapper() = std::move(W);
}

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
        result.reset();
      }
    }
    if (!result) {
      int w = Graphic.width(), h = Graphic.height();
      int larger = std::max(w, h);
      if (larger > 4096) {
        w = static_cast<int>(static_cast<int64_t>(w) * 4096 / larger);
        h = static_cast<int>(static_cast<int64_t>(h) * 4096 / larger);
      }
      result.emplace(DrawnBitmap(Graphic, std::max(w, 1), std::max(h, 1)));
    }
    if (!Raw) {
      TkvBitmapWrapper wrap;
      {
        std::lock_guard<std::mutex> lock(WrapperLock);
        wrap = Wrapper();
      }
      if (wrap) return wrap(std::move(*result));
    }
    return std::make_unique<gfx::Bitmap>(std::move(*result));
  } catch (const std::exception&) {
    return nullptr;
  }
}

void SetGraphicSize(gfx::Graphic& Graphic, int W, int H) { Graphic.setSize(W, H); }

void SetBitmapSize(gfx::Bitmap& Bitmap, int W, int H) { Bitmap.setSize(W, H); }

void SetBitmapSizeAs(gfx::Bitmap& Bitmap, const gfx::Graphic& Other) { Bitmap.setSize(Other.width(), Other.height()); }

void FitSizeToLimit(int& W, int& H, int Limit) {
  double limit = Limit <= 0 ? 100000.0 : Limit;
  double w = W == 0 ? 1.0 : W, h = H == 0 ? 1.0 : H;
  double k = limit / std::max(std::abs(w), std::abs(h));
  W = static_cast<int>(Round(w * k));
  H = static_cast<int>(Round(h * k));
}
