// gfx::Metafile: a display list of canvas operations (what a recording canvas wrote), replayable onto any canvas,
// one to one or stretched into a rectangle.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

namespace gfx {

namespace mf {
struct State {
  PenDesc pen;
  BrushDesc brush;
  FontDesc font;
  unsigned textAlign;
  FillMode fillMode;
  StretchBltMode stretchMode;
  bool antialias;
  friend bool operator==(const State&, const State&) = default;
};
struct Clip { std::optional<Region> clip; };
struct PolyPolyline { std::vector<Point> points; std::vector<int> counts; };
struct PolyPolygon { std::vector<Point> points; std::vector<int> counts; };
struct StrokePath { std::vector<PathFigure> figures; };
struct Arc { Rect box; Point start, end; };
struct Ellipse { Rect box; };
struct Rectangle { Rect box; };
struct FillRect { Rect r; };
struct SetPixel { Point p; TColor color; };
struct Text { Point p; unsigned options; std::optional<Rect> rect; std::u16string text; std::vector<int> dx; };
struct Invert { Rect r; };
struct DrawBitmap {
  Rect dst;
  std::shared_ptr<const Bitmap> bitmap;
  Rect src;
  std::uint32_t rop;
  std::optional<TColor> transparent;
};
struct GradientV { Rect r; TColor top, bottom; };
struct FillRegion { Region region; BrushDesc brush; };
struct GpFill { GpBrush brush; GraphicsPath path; GpRender how; };
struct GpLine { GpPen pen; PointF p1, p2; GpRender how; };
struct GpImage {
  std::shared_ptr<const Bitmap> bitmap;
  GpRectF src;
  PointF dst[3];
  std::optional<ImageAttributes> attributes;
  GpRender how;
};
}  // namespace mf

using MetafileRecord = std::variant<mf::State, mf::Clip, mf::PolyPolyline, mf::PolyPolygon, mf::StrokePath, mf::Arc,
                                    mf::Ellipse, mf::Rectangle, mf::FillRect, mf::SetPixel, mf::Text, mf::Invert,
                                    mf::DrawBitmap, mf::GradientV, mf::FillRegion, mf::GpFill, mf::GpLine, mf::GpImage>;

class Metafile : public Graphic {
public:
  Metafile();
  Metafile(int w, int h);

  int width() const override { return FWidth; }
  int height() const override { return FHeight; }
  void setSize(int w, int h) override;
  // The size in hundredths of a millimetre (96 pixels to the inch unless set).
  int mmWidth() const { return FMMWidth; }
  int mmHeight() const { return FMMHeight; }
  void setMMSize(int mmWidth, int mmHeight);
  // Both sizes at once, for a metafile recorded at another resolution than 96 pixels to the inch.
  void setFrame(int w, int h, int mmWidth, int mmHeight);

  const std::vector<MetafileRecord>& records() const { return FRecords; }
  void append(MetafileRecord r) { FRecords.push_back(std::move(r)); }
  void clear();

  // Replays the records one to one; the canvas's state is saved and restored around them.
  void play(Canvas& canvas) const;
  // Replays them mapped from (0, 0, width, height) onto r.
  void draw(Canvas& canvas, const Rect& r) const override;

  // Metafiles exist only in memory here: reading or writing a metafile file raises EInvalidGraphic.
  void loadFromStream(plat::TStream& in) override;
  void saveToStream(plat::TStream& out) const override;
  std::unique_ptr<Graphic> clone() const override { return std::make_unique<Metafile>(*this); }

private:
  int FWidth = 0;
  int FHeight = 0;
  int FMMWidth = 0;
  int FMMHeight = 0;
  std::vector<MetafileRecord> FRecords;
};

// A canvas whose drawing goes into a metafile (the metafile canvas), sized as the metafile.
class RecordingCanvas : public Canvas {
public:
  explicit RecordingCanvas(Metafile& target);

  int width() const override { return FTarget.width(); }
  int height() const override { return FTarget.height(); }
  double mmPerPixel() const override { return FMmPerPixel; }
  void setMmPerPixel(double mm) { FMmPerPixel = mm; }
  bool isRecording() const override { return true; }

protected:
  void doPolyPolyline(std::span<const Point> points, std::span<const int> counts) override;
  void doPolyPolygon(std::span<const Point> points, std::span<const int> counts) override;
  void doStrokePath(const std::vector<PathFigure>& figures) override;
  void doArc(const Rect& box, Point start, Point end) override;
  void doEllipse(const Rect& box) override;
  void doRectangle(const Rect& box) override;
  void doFillRect(const Rect& r) override;
  void doSetPixel(int x, int y, TColor c) override;
  void doTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text,
                 std::span<const int> dx) override;
  void doInvertRect(const Rect& r) override;
  void doDrawBitmap(const Rect& dst, const Bitmap& bitmap, const Rect& src, std::uint32_t rop,
                    std::optional<TColor> transparent) override;
  void doGradientFillRectV(const Rect& r, TColor top, TColor bottom) override;
  void doFillRegion(const Region& region, const BrushDesc& brush) override;
  void doGpFillPath(const GpBrush& brush, const GraphicsPath& path, const GpRender& how) override;
  void doGpDrawLine(const GpPen& pen, PointF p1, PointF p2, const GpRender& how) override;
  void doGpDrawImage(const Bitmap& bitmap, const GpRectF& src, const PointF dst[3], const ImageAttributes* attributes,
                     const GpRender& how) override;

private:
  // Writes the state and the clip when they differ from what was last written.
  void sync();

  Metafile& FTarget;
  double FMmPerPixel = 25.4 / 96;
  std::optional<mf::State> FLastState;
  std::optional<Region> FLastClip;
  bool FClipWritten = false;
};

}  // namespace gfx
