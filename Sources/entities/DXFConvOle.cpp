// The OLE2FRAME entity: the embedded object's bytes kept as read; no object is ever loaded.
#include "entities/DXFConvOle.h"

#include <algorithm>

#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/RasterCanvas.h"

// Holds an embedded object as bytes between two corner points, copies it between frames, and works
// out the bitmap an object would render into. RenderOleObjectToBitmap asks GetOleObjectPixelExtent
// for an extent, passes the answer through OleRenderSize and leaves a blank bitmap of that size.
// As no extent is ever given, the caller's width and height decide.
KV_IMPLEMENT_CLASS(TkvDXFOle2Frame, TkvDXFCustomVertex)

TkvDXFOle2Frame::TkvDXFOle2Frame() = default;
TkvDXFOle2Frame::~TkvDXFOle2Frame() = default;

TFRect TkvDXFOle2Frame::GetBox() const
{
  TFRect box = BadRectSentinel;
  GrowBox(box, FPoint);
  GrowBox(box, FPoint1);
  return box;
}

void TkvDXFOle2Frame::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFCustomVertex::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFOle2Frame*>(ASource);
  if (!source || source == this) return;
  FAspect = source->FAspect;
  FBinaryData = source->FBinaryData;
  FOLEObjectType = source->FOLEObjectType;
  FPoint1 = source->FPoint1;
  FTileModeDescriptor = source->FTileModeDescriptor;
}

void TkvDXFOle2Frame::Loaded(TkvDXFConverter* AConverter) { TkvDXFCustomVertex::Loaded(AConverter); }

bool GetOleObjectPixelExtent(const TObject*, uint8_t, TPoint& ASize)
{
  // Without OLE there is no object to ask.
  ASize = {};
  return false;
}

TPoint OleRenderSize(bool AHasExtent, const TPoint& AExtent, int AWidth, int AHeight)
{
  // The product is taken in 64 bits, as two 32-bit sides can overflow. An extent of exactly 4096 x
  // 4096 is not below the limit and falls through to the requested size.
  if (AHasExtent && AExtent.X > 0 && AExtent.Y > 0 && int64_t{AExtent.X} * AExtent.Y < OleRenderMaxPixels)
    return AExtent;
  int64_t w = std::max(AWidth, 0), h = std::max(AHeight, 0);
  if (w * h > OleRenderMaxPixels) {
    const int64_t longer = std::max(w, h), shorter = std::min(w, h);
    // A request of 8192 x 4096 is 33554432 pixels, over the limit, so cut is 4096 * 4096 / 8192 =
    // 2048 and the result 4096 x 2048.
    const int64_t cut = 4096 * shorter / longer;
    if (w >= h) {
      w = 4096;
      h = cut;
    } else {
      h = 4096;
      w = cut;
    }
  }
  return {static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

bool RenderOleObjectToBitmap(const TkvDXFOle2Frame& AFrame, gfx::Bitmap& ABitmap, int AWidth, int AHeight)
{
  TPoint extent;
  const bool hasExtent = GetOleObjectPixelExtent(AFrame.GetOleObject(), AFrame.GetAspect(), extent);
  const TPoint size = OleRenderSize(hasExtent, extent, AWidth, AHeight);
  ABitmap.setPixelFormat(gfx::pf24bit);
  ABitmap.setSize(size.X, size.Y);
  // The window colour of this system's light theme.
  ABitmap.fill(gfx::clWhite);
  return AFrame.GetOleObject() != nullptr;
}
