// What the renderer tests share: a canvas that logs every drawing call with the state it was drawn in, and a picture
// whose DrawEntity draws lines and curves through the primitive layer (solid, or dashed through the line-typed
// output) and records what it was asked to draw.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "picture/CADImage.h"
#include "platform/gfx/Canvas.h"

namespace rtest {

struct TRenderOp {
  std::string Kind;  // polyline, polygon, arc, ellipse, rectangle, fillRect, pixel, text, fillRegion, ...
  std::vector<gfx::Point> Points;
  std::vector<int> Counts;
  gfx::Rect Box;
  TColor Color = 0;
  std::u16string Text;
  gfx::PenDesc Pen;
  gfx::BrushDesc Brush;
  gfx::FontDesc Font;
};

// A canvas that draws nothing and logs every call. It is not a recording (metafile) canvas unless asked.
class TRenderLogCanvas : public gfx::Canvas {
public:
  TRenderLogCanvas(int AWidth, int AHeight, bool ARecording = false) : FWidth(AWidth), FHeight(AHeight), FRecording(ARecording) {}

  int width() const override { return FWidth; }
  int height() const override { return FHeight; }
  double mmPerPixel() const override { return MmPerPixel; }
  bool isRecording() const override { return FRecording; }

  int Count(const std::string& AKind) const;
  // The ops of one kind, in order.
  std::vector<TRenderOp> OfKind(const std::string& AKind) const;

  double MmPerPixel = 25.4 / 96;
  std::vector<TRenderOp> Ops;

protected:
  void doPolyPolyline(std::span<const gfx::Point> APoints, std::span<const int> ACounts) override;
  void doPolyPolygon(std::span<const gfx::Point> APoints, std::span<const int> ACounts) override;
  void doStrokePath(const std::vector<gfx::PathFigure>&) override { Log("strokePath"); }
  void doArc(const gfx::Rect& ABox, gfx::Point AStart, gfx::Point AEnd) override;
  void doEllipse(const gfx::Rect& ABox) override { Log("ellipse").Box = ABox; }
  void doRectangle(const gfx::Rect& ABox) override { Log("rectangle").Box = ABox; }
  void doFillRect(const gfx::Rect& AR) override { Log("fillRect").Box = AR; }
  void doSetPixel(int AX, int AY, TColor AColor) override;
  void doTextOut(int AX, int AY, unsigned, const gfx::Rect*, std::u16string_view AText, std::span<const int>) override;
  void doInvertRect(const gfx::Rect& AR) override { Log("invert").Box = AR; }
  void doDrawBitmap(const gfx::Rect& ADst, const gfx::Bitmap&, const gfx::Rect&, std::uint32_t,
                    std::optional<TColor>) override
  {
    Log("bitmap").Box = ADst;
  }
  void doGradientFillRectV(const gfx::Rect& AR, TColor, TColor) override { Log("gradient").Box = AR; }
  void doFillRegion(const gfx::Region& ARegion, const gfx::BrushDesc& ABrush) override;
  void doGpFillPath(const gfx::GpBrush&, const gfx::GraphicsPath&, const gfx::GpRender&) override { Log("gpFill"); }
  void doGpDrawLine(const gfx::GpPen&, gfx::PointF, gfx::PointF, const gfx::GpRender&) override { Log("gpLine"); }
  void doGpDrawImage(const gfx::Bitmap&, const gfx::GpRectF&, const gfx::PointF[3], const gfx::ImageAttributes*,
                     const gfx::GpRender&) override
  {
    Log("gpImage");
  }

private:
  TRenderOp& Log(const char* AKind);

  int FWidth;
  int FHeight;
  bool FRecording;
};

// A picture whose DrawEntity draws lines, points and the curves of the polyline family through the primitive
// layer, answers 1 for inserts (their children are drawn), and records every entity it was asked to draw.
class TRenderTestPicture : public TkvImageWithHandles {
public:
  KV_DECLARE_CLASS()
  TRenderTestPicture() = default;

  int DrawEntity(TkvDXFEntity* AEntity) override;
  int FinishEntity(TkvDXFEntity* AEntity) override;

  std::vector<TkvDXFEntity*> Drawn;
  std::vector<TkvDXFEntity*> Finished;
  // DrawEntity raises when it meets this entity.
  const TkvDXFEntity* RaiseOn = nullptr;
  // Lines and curves go through the line-typed output (PrepareLineType, GetDashSegments, OutLineTypedPolyline).
  bool Dashed = false;
};

// A line in model space (loaded), with an optional layer and colour.
TkvDXFLine* RenderAddLine(TkvDXFConverter* ADocument, const TFPoint& AP1, const TFPoint& AP2,
                          TkvDXFLayer* ALayer = nullptr, const TkvColorCAD* AColor = nullptr);
// A picture of one line per diagonal, extents applied, no margin.
TObjectPtr<TRenderTestPicture> RenderPictureOfLines(std::initializer_list<TFRect> ADiagonals);
// The index of the first op of a kind, -1 when none.
int RenderIndexOf(const TRenderLogCanvas& ACanvas, const std::string& AKind);

}  // namespace rtest
