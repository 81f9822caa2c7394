// The drawing picture: the clipping box, drawing a drawing rectangle into a canvas rectangle, and the metafile
// exports (at a physical size, or at a power-of-ten unit scale for writers that turn the metafile into geometry). All
// of them run the ordinary draw; this is what they set up around it.
//
// There is no screen to ask here: its metrics are the screen setting of the canvas layer (gfx::Screen).
#include <cmath>

#include "document/DXFConvLayouts.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionGraphics.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "platform/gfx/Metafile.h"

using render::RoundInt;
using render::TScopeExit;

namespace {

// The largest side of a metafile, in screen pixels (a side in 0.01 mm is cut at this times the millimetres per pixel).
constexpr double MetafileSideLimit = 3276500;
constexpr int MetafileSizeLimit = 3276700;

// Millimetres per screen pixel across and down.
void ScreenMillimetresPerPixel(double& APX, double& APY)
{
  const int horzRes = ScreenDeviceCaps(gfx::HORZRES), vertRes = ScreenDeviceCaps(gfx::VERTRES);
  const double fallback = 25.4 / gfx::kScreenPixelsPerInch;
  APX = horzRes > 0 ? double(ScreenDeviceCaps(gfx::HORZSIZE)) / horzRes : fallback;
  APY = vertRes > 0 ? double(ScreenDeviceCaps(gfx::VERTSIZE)) / vertRes : fallback;
  if (!(APX > 0)) APX = fallback;
  if (!(APY > 0)) APY = fallback;
}

}  // namespace

// The unit of the unit-scale export: the smallest power of ten strictly greater than AUnit; a unit that is not a
// positive number (a picture of no size) is 1.
double MetafileUnitSize(double AUnit)
{
  if (!(AUnit > 0) || !std::isfinite(AUnit)) return 1;
  int k = static_cast<int>(std::floor(std::log10(AUnit))) + 1;
  while (std::pow(10.0, k) <= AUnit) ++k;
  while (std::pow(10.0, k - 1) > AUnit) --k;
  return std::pow(10.0, k);
}

// ---------------------------------------------------------------------------------------------------------------
// The clipping box.

TkvClipping TkvCADImage::GetClipping() const
{
  TkvClipping clipping;
  if (FClippingRect) {
    clipping.ClipMode = 1;
    clipping.ClipRect = *FClippingRect;
  }
  return clipping;
}

void TkvCADImage::SetClipping(const TkvClipping& AValue)
{
  switch (AValue.ClipMode) {
    case 1: SetClippingRect(&AValue.ClipRect); break;
    case 2:
    case 3: SetClippingRectExt(AValue.ClipRect); break;
    default: SetClippingRect(nullptr); break;
  }
}

void TkvCADImage::SetClippingRectExt(const TFRect& ABox)
{
  if (IsInvalidBox(ABox)) return;
  const TFRect e = FExtents;
  // The drawing fitted into a rectangle of the extents' own numbers: pixels measured down from the top edge.
  FitDrawMatrix(e.Left, e.Bottom, e.Right, e.Top);
  TFRect b = TransformBoxCopy(ABox, FDraw.Matrix);
  std::swap(b.Top, b.Bottom);
  const TFRect stored{b.Left - e.Left, b.Top - e.Bottom, 0, b.Right - e.Left, b.Bottom - e.Bottom, 0};
  SetClippingRect(&stored);
}

void TkvCADImage::DrawRect(gfx::Canvas& ACanvas, const TFRect& ASourceRect, const gfx::Rect& ADestRect)
{
  TFRect s = ASourceRect;
  if (s.Left > s.Right) std::swap(s.Left, s.Right);
  if (s.Top < s.Bottom) std::swap(s.Top, s.Bottom);
  if (s.Z1 > s.Z2) std::swap(s.Z1, s.Z2);
  // The drawing box comes back as it was (without applying it again), and no clipping box is left behind.
  const TFRect drawingBox = FDrawingBox;
  const auto restore = [&]() {
    FDrawingBox = drawingBox;
    SetClippingRect(nullptr);
  };
  try {
    TFRect e;
    GetDrawingExtents(e);
    const TFRect clip{s.Left - e.Left, e.Top - s.Top, 0, s.Right - e.Left, e.Top - s.Bottom, 0};
    SetClippingRect(&clip);
    Draw(ACanvas, ADestRect);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---------------------------------------------------------------------------------------------------------------
// Metafiles.

std::unique_ptr<gfx::Metafile> TkvCADImage::ExportToMetafile(int AWidth, int AHeight)
{
  double px = 0, py = 0;
  ScreenMillimetresPerPixel(px, py);
  const double aspect = AHeight == 0 ? 1 : double(AWidth) / AHeight;
  const int limit = RoundInt(MetafileSideLimit * std::min(px, py));
  if (AWidth > limit || AHeight > limit) {
    if (aspect <= 1) {
      AHeight = limit;
      AWidth = RoundInt(aspect * limit);
    } else {
      AWidth = limit;
      AHeight = RoundInt(limit / aspect);
    }
  }
  const gfx::Rect rect{0, 0, RoundInt(AWidth / (px * 100)), RoundInt(AHeight / (py * 100))};
  auto metafile = std::make_unique<gfx::Metafile>();
  metafile->setFrame(rect.right, rect.bottom, AWidth, AHeight);
  gfx::RecordingCanvas canvas(*metafile);
  canvas.setMmPerPixel(px);
  const TScopeExit finish([this]() noexcept {
    OnMetafileExport = nullptr;
    FConverting = false;
  });
  FConverting = true;
  Draw(canvas, rect);
  if (OnMetafileExport) OnMetafileExport(canvas, rect);
  return metafile;
}

std::unique_ptr<gfx::Metafile> TkvCADImage::ExportToMetafile(int ASize)
{
  ASize = std::min(ASize, MetafileSizeLimit);
  const double aspect = double(GetWidth()) / GetHeight();
  if (aspect <= 1) return ExportToMetafile(RoundInt(aspect * ASize), ASize);
  return ExportToMetafile(ASize, RoundInt(ASize / aspect));
}

std::unique_ptr<gfx::Metafile> TkvCADImage::ExportToMetafile(double& AOffsetX, double& AOffsetY, double& AUnitSize)
{
  FExportToDXFMode = true;
  const TFRect box = IsInvalidBox(FDrawingBox) ? FPureExtents : FDrawingBox;
  const bool transparent = this->transparent(), withoutBorder = FIsWithoutBorder;
  const bool useSHXFonts = FConverter->GetUseSHXFonts();
  TkvDXFLayout* layout = GetCurrentLayout();
  const TFMatrix rotation = RotationOf(layout);
  const auto restore = [&]() {
    setTransparent(transparent);
    SetIsWithoutBorder(withoutBorder);
    FConverter->SetUseSHXFonts(useSHXFonts);
    if (layout && layout == GetCurrentLayout()) layout->SetRotMatrix(rotation);
    GetExtents();
    FExportToDXFMode = false;
    FConverting = false;
  };
  std::unique_ptr<gfx::Metafile> metafile;
  try {
    setTransparent(true);
    SetIsWithoutBorder(true);
    FConverter->SetUseSHXFonts(false);
    const double width = AbsWidth(), height = AbsHeight();
    const double aspect = height != 0 ? width / height : width != 0 ? HUGE_VAL : 1;
    const double unit = MetafileUnitSize((aspect <= 1 ? height : width) / 32765);
    const double s = 1 / unit;
    double w = 0, h = 0;
    if (aspect <= 1) {
      h = height * s;
      w = h * aspect;
    } else {
      w = width * s;
      h = w / aspect;
    }
    metafile = std::make_unique<gfx::Metafile>(RoundInt(w), RoundInt(h));
    AOffsetX = static_cast<double>(Round(s * box.Left));
    AOffsetY = static_cast<double>(Round(s * box.Top));
    AUnitSize = unit;
    gfx::RecordingCanvas canvas(*metafile);
    FConverting = true;
    Draw(canvas, gfx::Rect{0, 0, RoundInt(w), RoundInt(h)});
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return metafile;
}
