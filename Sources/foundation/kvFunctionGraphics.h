// The routines of kvFunction that work on pictures and canvases: the stack of clip regions, the pixel format of a
// picture, sizing pictures, and a bitmap copy of any picture. (Pixel formats by bit count and fitting a size under a
// limit are in kvFunctionPaper, with the routines that need no canvas.)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/kvFunctionPaper.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/Region.h"
#include "platform/gfx/Screen.h"

// A stack of clip regions. An entry without a region stands for "no clip region" (a null region handle).
class TkvStackRegions {
public:
  void Push(std::optional<gfx::Region> Rgn);
  // The last region, removed from the stack; none when the stack is empty.
  std::optional<gfx::Region> Pop();
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::vector<std::optional<gfx::Region>> FItems;
};

// Moves a region by the device position of the canvas's logical origin. Canvases have no logical origin here
// (logical coordinates are device pixels), so the region stays as it is.
void OffsetRegionToDevice(const gfx::Canvas& Canvas, gfx::Region& Region);

// A device capability of the screen by its index (gfx::HORZSIZE, gfx::HORZRES, gfx::LOGPIXELSX, ...), from the
// screen setting gfx::Screen(): its size in pixels and in millimetres, 32 bits per pixel in one plane, no colour
// table, 96 pixels per logical inch; 0 for an index it does not have.
int ScreenDeviceCaps(int Index);
// The screen's width and height in pixels.
TPoint ScreenResolution();

// A bitmap's own pixel format; pfCustom for any other picture.
TPixelFormat GetGraphicPixelFormat(const gfx::Graphic& Graphic);

// Sizes Target after Graphic. True, with Target emptied, when Graphic is empty; otherwise Target keeps its width
// and height, takes Graphic's when both are 0, and derives a missing one from the other in Graphic's proportion; a
// bitmap target takes a bitmap's palette. Answers false then.
bool SizeGraphicTarget(const gfx::Graphic& Graphic, gfx::Graphic& Target);
// Sizes the target so, then draws Graphic stretched over (0, 0, width, height) of it.
void StretchGraphicToBitmap(const gfx::Graphic& Graphic, gfx::Bitmap& Bitmap);
void StretchGraphicToMetafile(const gfx::Graphic& Graphic, gfx::Metafile& Metafile);

// A bitmap copy of a picture, or null when making it failed:
//  - a bitmap of a real pixel format is copied; one of device or custom format is drawn, stretched, onto a 24-bit
//    bitmap of its size (and when that fails, as any other picture);
//  - any other picture is drawn stretched onto a 24-bit bitmap of its size, both sides scaled down (integer
//    arithmetic) so that the larger is at most 4096, each at least 1.
// Unless Raw, the result is a new TkvBitmap (foundation/kvBitmap.h) assigned from the copy; with Raw the copy.
std::unique_ptr<gfx::Graphic> GraphicToBitmap(const gfx::Graphic& Graphic, bool Raw);

// Width and height in one call.
void SetGraphicSize(gfx::Graphic& Graphic, int W, int H);
void SetBitmapSize(gfx::Bitmap& Bitmap, int W, int H);
// The bitmap takes the width and height of the other picture.
void SetBitmapSizeAs(gfx::Bitmap& Bitmap, const gfx::Graphic& Other);
