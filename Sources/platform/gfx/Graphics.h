// gfx::Graphics: the GDI+ subset the renderer draws gradients, filled paths and keyed or rotated images with. It
// draws on a canvas's surface, under the canvas's clip, with source-over alpha. No operation raises: each answers
// a Status and records the last failure (statusOfFunction).
#pragma once

#include "platform/gfx/Canvas.h"
#include "platform/gfx/GpTypes.h"

namespace gfx {

class Bitmap;

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
enum PixelOffsetMode { PixelOffsetModeDefault = 0, PixelOffsetModeNone = 3, PixelOffsetModeHalf = 4 };
enum InterpolationMode { InterpolationModeDefault = 0, InterpolationModeBilinear = 3, InterpolationModeNearestNeighbor = 5 };

class Graphics {
public:
  // Page unit pixel; pixel offset none (pixel centres on integers) and bilinear interpolation until initParams.
  explicit Graphics(Canvas& canvas);

  // Pixel offset half and nearest-neighbour interpolation, as the renderer sets up every graphics it makes.
  Status initParams();
  Status setPixelOffsetMode(PixelOffsetMode m);
  Status setInterpolationMode(InterpolationMode m);
  Status setPageUnit(Unit u);  // only pixels are drawn in; other units answer NotImplemented
  Unit pageUnit() const { return FPageUnit; }

  Status fillRectangle(const GpBrush& brush, const GpRect& r);
  Status fillPath(const GpBrush& brush, const GraphicsPath& path);
  Status drawLine(const GpPen& pen, Point p1, Point p2);

  // dest: upper-left, upper-right, lower-left (3 points; 4 is not supported). A null image draws nothing.
  Status drawImage(const Bitmap* image, const Point* dest, int count);
  Status drawImage(const Bitmap* image, const Point* dest, int count, int srcX, int srcY, int srcWidth,
                   int srcHeight, Unit srcUnit, const ImageAttributes* attributes);
  Status drawImage(const Bitmap* image, const GpRect& dest, int srcX, int srcY, int srcWidth, int srcHeight,
                   Unit srcUnit, const ImageAttributes* attributes);
  Status drawImage(const Bitmap* image, const GpRect& dest);

  // The last failure recorded, then Ok again.
  Status statusOfFunction();

private:
  Status record(Status s) {
    if (s != Ok) FStatus = s;
    return s;
  }

  Canvas& FCanvas;
  GpRender FRender;
  Unit FPageUnit = UnitPixel;
  Status FStatus = Ok;
};

}  // namespace gfx
