/*
 * Draws vertical gradient rectangles on a canvas and keeps the shared solid dash pattern. Callers
 * take the fill routine from an atomic pointer, which holds the flat-colour fallback until
 * InitializePictureModule stores CanvasGradientFill in it.
 */
#include "picture/PictureModule.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "document/kvLines.h"

namespace {

std::atomic<TkvGradientFillProc> GradientFillBound{&GradientFillFallback};

gfx::TColor VertexColor(const TkvTriVertex& AVertex) {
  return gfx::RGB(AVertex.Red >> 8, AVertex.Green >> 8, AVertex.Blue >> 8);
}

TkvLines& SolidLines() {
  static TkvLines* lines = [] {
    // Static initialisation runs once even when several threads arrive together, so
    // LoadedWithFonts is called a single time on the shared pattern.
    static TkvLines solid;
    solid.LoadedWithFonts(nullptr);
    return &solid;
  }();
  return *lines;
}

}  // namespace

bool CanvasGradientFill(gfx::Canvas& ACanvas, const TkvTriVertex* AVertices, uint32_t AVertexCount, const void* AMesh,
                        uint32_t AMeshCount, uint32_t AMode) {
  if (AMode != GRADIENT_FILL_RECT_V || !AVertices || !AMesh || AMeshCount == 0) return false;
  const auto* rects = static_cast<const TkvGradientRect*>(AMesh);
  // All indexes are checked before the first rectangle is drawn, so a bad mesh leaves the canvas
  // untouched.
  for (uint32_t i = 0; i < AMeshCount; ++i)
    if (rects[i].UpperLeft >= AVertexCount || rects[i].LowerRight >= AVertexCount) return false;
  for (uint32_t i = 0; i < AMeshCount; ++i) {
    const TkvTriVertex* a = &AVertices[rects[i].UpperLeft];
    const TkvTriVertex* b = &AVertices[rects[i].LowerRight];
    // The upper vertex must be a, because its colour goes to the top. Vertices (10, 50) and (0,
    // 20) are swapped and give the rectangle from (0, 20) to (10, 50).
    if (b->y < a->y) std::swap(a, b);
    ACanvas.gradientFillRectV(gfx::Rect{std::min(a->x, b->x), a->y, std::max(a->x, b->x), b->y}, VertexColor(*a),
                              VertexColor(*b));
  }
  return true;
}

bool GradientFillFallback(gfx::Canvas& ACanvas, const TkvTriVertex* AVertices, uint32_t AVertexCount, const void*,
                          uint32_t, uint32_t) {
  // Mesh and mode are ignored here; two vertices are required because both corners are read
  // directly.
  if (!AVertices || AVertexCount <= 1) return false;
  const TkvTriVertex& a = AVertices[0];
  const TkvTriVertex& b = AVertices[1];
  gfx::BrushDesc brush;
  brush.color = VertexColor(a);
  const int saved = ACanvas.save();
  ACanvas.setBrush(brush);
  ACanvas.fillRect(gfx::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  ACanvas.restore(saved);
  return true;
}

TkvGradientFillProc GradientFillEntry() { return GradientFillBound.load(); }

const TkvLines& DefaultSolidLines() { return SolidLines(); }

void InitializePictureModule() {
  static std::once_flag once;
  std::call_once(once, [] {
    SolidLines();
    GradientFillBound.store(&CanvasGradientFill);
    RegisterPictureFillHooks();
  });
}
