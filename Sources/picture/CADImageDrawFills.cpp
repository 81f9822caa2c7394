// The drawing picture: filled areas (poly-polygons, hatches, curve polygons, gradient polygons, fill entities,
// multi-polygons) and wipeouts. An area is the exclusive or of its boundaries as a region; solid fills, gradients and
// bitmap fills go through the GDI+ subset (gfx::Graphics) on the canvas path, with region fills and the vertical
// gradient fill when the subset is switched off, on the export path and while converting.
//
// Pattern fills are tiled by cells whose sizes come from files: a cell of no size (or one that is no number) draws
// nothing, and a cell under one pixel, or more than a million cells, is drawn as a solid fill in the entity's colour
// instead. A pattern met again inside one of its own cells is not tiled again.
#include <algorithm>
#include <cmath>

#include "document/DXFConvInserts.h"
#include "entities/DXFConvFills.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvWipeout.h"
#include "foundation/GDIPLUS.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/PictureModule.h"
#include "picture/kvSelection.h"

using render::CeilInt;
using render::RoundInt;
using render::TScopeExit;

namespace {

// The most cells one pattern fill is tiled with.
constexpr double MaxPatternCells = 1e6;

// The second colour peaks at the middle entry and falls back to the first at both ends. The peak
// lies at 0.5 when centred and at 0.2 otherwise. GDI+ requires positions that begin at 0 and end
// at 1.
const float CylinderBlendFactors[3] = {0, 1, 0};
const float CylinderCentredPositions[3] = {0, 0.5f, 1};
const float CylinderPositions[3] = {0, 0.2f, 1};
// Half of the blend is reached after a fifth of the length, which moves the change of colour
// towards the start.
const float LinearBlendFactors[3] = {0, 0.5f, 1};
const float LinearPositions[3] = {0, 0.2f, 1};

TkvGRect GpRectOf(const gfx::Rect& R) { return {R.left, R.top, R.right - R.left, R.bottom - R.top}; }

// A point moved by ADistance along the unit direction (AX, AY), rounded up.
gfx::Point MovedCeil(const TFPoint& AFrom, double AX, double AY, double ADistance)
{
  return {CeilInt(AFrom.X + AX * ADistance), CeilInt(AFrom.Y + AY * ADistance)};
}

}  // namespace

// The helpers of this file's routines.
class TkvDrawFills {
public:
  // Keeps the fractions that Pixel gives up. FitCells depends on them to tell a cell of 0.6 pixel
  // from one of a full pixel.
  static TFPoint PixelF(const TkvCADImage& APicture, const TFPoint& APoint) { return APicture.GetFPoint(APoint); }
  static gfx::Point Pixel(const TkvCADImage& APicture, const TFPoint& APoint)
  {
    const TPoint p = APicture.GetPoint(APoint);
    return {p.X, p.Y};
  }

  // The area on the selection matrix: one boundary as a polygon, more as the region.
  static void SelectionFill(TkvCADImage& APicture, TkvDXFEntity* AEntity, int ABoundaries, const gfx::Region& ARegion)
  {
    // Expects a selection matrix, and FPoly still holding the boundary when there is only one. The
    // element is set before the brush colour is read, and the brush goes back to clear so that
    // later outlines are not filled.
    APicture.SetSelectionElement(AEntity);
    TkvSelectionMatrix& matrix = *APicture.FSelectionMatrix;
    matrix.Brush().SetStyle(gfx::bsSolid);
    matrix.Changed();
    if (ABoundaries == 1) {
      matrix.Canvas().polygon(APicture.FPoly);
    } else {
      gfx::BrushDesc brush;
      brush.color = matrix.Brush().GetColor();
      matrix.Canvas().fillRegion(ARegion, brush);
    }
    matrix.Brush().SetStyle(gfx::bsClear);
    matrix.Changed();
  }

  // The two-colour gradient of a gradient polygon over its region's box; the canvas is clipped to the region.
  static void GradientPolygon(TkvCADImage& APicture, const TkvCADGradientPolygon& APolygon, const gfx::Region& ARegion)
  {
    const gfx::Rect box = ARegion.box();
    if (box.isEmpty() || !APicture.FCanvas) return;
    gfx::Canvas& canvas = *APicture.FCanvas;
    // Without GDI+ the gradient always runs from top to bottom between the two colours; type,
    // angle and centring have no effect on this branch.
    if (!APicture.FLibraryGDIPlusExists) {
      const auto vertex = [](int AX, int AY, TColor AColor) {
        TkvTriVertex v;
        v.x = AX;
        v.y = AY;
        // The vertex channels have 16 bits, so an 8-bit value moves to the high byte: 255 becomes
        // 65280.
        v.Red = static_cast<uint16_t>(gfx::GetRValue(AColor) << 8);
        v.Green = static_cast<uint16_t>(gfx::GetGValue(AColor) << 8);
        v.Blue = static_cast<uint16_t>(gfx::GetBValue(AColor) << 8);
        return v;
      };
      const TkvTriVertex vertices[2] = {vertex(box.left, box.top, APolygon.GetGradientColor(0)),
                                        vertex(box.right, box.bottom, APolygon.GetGradientColor(1))};
      const TkvGradientRect mesh{0, 1};
      GradientFillEntry()(canvas, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
      return;
    }
    gfx::ARGB c0 = APicture.GetDrawARGB(APolygon.GetGradientColor(0));
    gfx::ARGB c1 = APicture.GetDrawARGB(APolygon.GetGradientColor(1));
    const TkvGradientType type = APolygon.GetGradientType();
    // The inverted types share the drawing code of their plain partners and differ only in this
    // exchange of colours.
    if (type == gtInvCurved || type == gtInvCylinder || type == gtInvHemiSpherical || type == gtInvSpherical)
      std::swap(c0, c1);
    const double angle = APolygon.GetGradientAngle();
    const bool centred = APolygon.GetGradientUseCenter();
    // The box grown to hold its corners turned about its centre by 360 - angle.
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    // A box of 100 by 50 at an angle of 90 has turned corners from 25 to 75 across and from -25 to
    // 75 down. Joined with the box itself this gives 100 by 100, so the turned gradient still
    // covers every corner.
    const double a = (360 - angle) * 3.14159265358979323846 / 180;
    double left = box.left, top = box.top, right = box.right, bottom = box.bottom;
    for (const double x : {double(box.left), double(box.right)})
      for (const double y : {double(box.top), double(box.bottom)}) {
        const double rx = cx + (x - cx) * std::cos(a) - (y - cy) * std::sin(a);
        const double ry = cy + (x - cx) * std::sin(a) + (y - cy) * std::cos(a);
        left = std::min(left, rx);
        right = std::max(right, rx);
        top = std::min(top, ry);
        bottom = std::max(bottom, ry);
      }
    // The sizes are differences of rounded edges, so the right and bottom edges fall on their own
    // rounded positions.
    const TkvGRect b{RoundInt(left), RoundInt(top), RoundInt(right) - RoundInt(left), RoundInt(bottom) - RoundInt(top)};
    const TkvGPointF centre{b.x + b.width / 2.0, b.y + b.height / 2.0};
    TkvGDIPlusGraphics graphics(canvas);
    graphics.InitParams();
    const auto turned = [&](TkvGDIPlusLinearGradientBrush& ABrush) {
      // GDI+ turns clockwise on a canvas whose Y grows downwards, so 360 - angle turns the
      // gradient counter-clockwise. An angle of practically zero leaves the brush as it is.
      if (std::fabs(angle) <= 1e-6) return;
      TkvGDIPlusMatrix rotation(1, 0, 0, 1, 0, 0);
      rotation.RotateAt(static_cast<float>(360 - angle), centre);
      ABrush.MultiplyTransform(rotation, gfx::MatrixOrderPrepend);
    };
    const auto pathFill = [&](const TkvGRect& AEllipse, const TkvGPoint& ACentre) {
      // The ellipse need not reach the corners of the box, so the box is first filled with c0. The
      // path gradient ends in the same c0 at its rim, and no edge shows between the two.
      graphics.FillRectangle(TkvGDIPlusSolidBrush(c0), b);
      TkvGDIPlusGraphicsPath path;
      path.AddEllipse(AEllipse);
      TkvGDIPlusPathGradientBrush brush(path);
      brush.SetCenterColor(c1);
      int count = 1;
      brush.SetSurroundColors(&c0, count);
      brush.SetCenterPoint(ACentre);
      graphics.FillPath(brush, path);
    };
    switch (type) {
      case gtCurved:
      case gtInvCurved: {
        // The added 90 degrees makes the gradient run downwards at angle 0.
        TkvGDIPlusLinearGradientBrush brush(b, c0, c1, static_cast<float>(angle + 90), false);
        graphics.FillRectangle(brush, b);
        break;
      }
      case gtCylinder:
      case gtInvCylinder:
      case gtLinear: {
        TkvGDIPlusLinearGradientBrush brush(b, c0, c1, gfx::LinearGradientModeHorizontal);
        turned(brush);
        if (type != gtLinear)
          brush.SetBlend(CylinderBlendFactors, centred ? CylinderCentredPositions : CylinderPositions, 3);
        else if (!centred)
          brush.SetBlend(LinearBlendFactors, LinearPositions, 3);
        graphics.FillRectangle(brush, b);
        break;
      }
      case gtHemiSpherical:
      case gtInvHemiSpherical: {
        // The centre lies on the bottom edge and the circle's radius is the larger side of the
        // box. For 100 by 40, centred, the circle has its centre at (50, 40) and radius 100, which
        // covers the whole box.
        const TkvGPoint p{centred ? b.x + b.width / 2 : b.x, b.y + b.height};
        const int side = 2 * std::max(b.width, b.height);
        pathFill({p.x - side / 2, p.y - side / 2, side, side}, p);
        break;
      }
      case gtSpherical:
      case gtInvSpherical: {
        // The circle's diameter is the larger side. Off centre, its middle moves to a fifth of the
        // square: with a side of 100 it lies at (20, 20) and the circle spans -30 to 70, the rest
        // keeping the fill under it.
        const int side = std::max(b.width, b.height);
        TkvGRect square{b.x + b.width / 2 - side / 2, b.y + b.height / 2 - side / 2, side, side};
        TkvGPoint p{square.x + square.width / 2, square.y + square.height / 2};
        if (!centred) {
          p = {square.x + RoundInt(0.2 * side), square.y + RoundInt(0.2 * side)};
          square.x = p.x - side / 2;
          square.y = p.y - side / 2;
        }
        pathFill(square, p);
        break;
      }
      default: break;
    }
  }

  // The pixel rectangle of a fill's box under the current matrix, each bound rounded up.
  static gfx::Rect FillPixelRect(const TkvCADImage& APicture, const TFRect& ABox)
  {
    // The minimum and maximum are needed because the draw matrix usually flips Y, which exchanges
    // the box's top and bottom in pixels.
    const TFRect p = TransformBoxCopy(ABox, APicture.CurDraw().Matrix);
    return {CeilInt(std::min(p.Left, p.Right)), CeilInt(std::min(p.Top, p.Bottom)), CeilInt(std::max(p.Left, p.Right)),
            CeilInt(std::max(p.Top, p.Bottom))};
  }

  // A bitmap drawn by GDI+ onto three corner pixels (upper-left, upper-right, lower-left), pure white left out.
  static void KeyedBitmap(TkvCADImage& APicture, const gfx::Bitmap& ABitmap, const gfx::Point ACorners[3])
  {
    if (!APicture.FCanvas) return;
    TkvGDIPlusGraphics graphics(*APicture.FCanvas);
    graphics.InitParams();
    TkvGDIPlusImageAttributes attributes;
    // Both ends of the key range are the same value, so only exact opaque white disappears and
    // near-white pixels stay.
    attributes.SetColorKey(0xFFFFFFFF, 0xFFFFFFFF);
    const TkvGDIPlusBitmap image(ABitmap);
    // Three corners define a parallelogram, so a rotated or skewed cell is drawn by the same call
    // as an upright one.
    graphics.DrawImage(&image, ACorners, 3, 0, 0, ABitmap.width(), ABitmap.height(), &attributes);
  }

  // Paints the gradient as one very wide line from its start to its end, then a line in the end
  // colour beyond each. It relies on the caller for a canvas, at least one colour, as many
  // positions as colours, and a clip that cuts off what falls outside the fill.
  static void LinearGradient(TkvCADImage& APicture, const TkvCADStyleGradient& AStyle, const gfx::Rect& P,
                             const std::vector<gfx::ARGB>& AColors, const TkvSingleList& APositions)
  {
    TFPoint s, e;
    if (AStyle.GetUnits() != sfUserSpaceOnUse) {
      // Here the end points are percentages of the pixel rectangle: 25 in a rectangle starting at
      // 10 and 200 wide gives 10 + 50 = 60.
      s = {double(P.left + RoundInt(AStyle.GetX1() * P.width() / 100)),
           double(P.top + RoundInt(AStyle.GetY1() * P.height() / 100)), 0};
      e = {double(P.left + RoundInt(AStyle.GetX2() * P.width() / 100)),
           double(P.top + RoundInt(AStyle.GetY2() * P.height() / 100)), 0};
    } else {
      const TFMatrix t = AStyle.GetTransform();
      // User-space points go through the style's own transform first and through the current
      // matrix after it.
      const gfx::Point ps = Pixel(APicture, TransformPoint(AStyle.GetPoint1(), t));
      const gfx::Point pe = Pixel(APicture, TransformPoint(AStyle.GetPoint2(), t));
      s = {double(ps.x), double(ps.y), 0};
      e = {double(pe.x), double(pe.y), 0};
    }
    TkvGDIPlusGraphics graphics(*APicture.FCanvas);
    graphics.InitParams();
    // Equal end points give no direction for the brush and a length of zero to divide by below, so
    // the area gets the first colour alone.
    if (s.X == e.X && s.Y == e.Y) {
      graphics.FillRectangle(TkvGDIPlusSolidBrush(AColors.front()), GpRectOf(P));
      return;
    }
    const double left = std::min({double(P.left), s.X, e.X}), right = std::max({double(P.right), s.X, e.X});
    const double top = std::min({double(P.top), s.Y, e.Y}), bottom = std::max({double(P.bottom), s.Y, e.Y});
    const double squared = (right - left) * (right - left) + (bottom - top) * (bottom - top);
    const double w = squared <= 1e-9 ? 1 : 2 * std::sqrt(squared);
    const gfx::Point ps{RoundInt(s.X), RoundInt(s.Y)}, pe{RoundInt(e.X), RoundInt(e.Y)};
    TkvGDIPlusLinearGradientBrush brush(ps, pe, AColors.front(), AColors.back());
    if (AColors.size() > 1)
      brush.SetInterpolationColors(AColors.data(), APositions.List(), static_cast<int>(AColors.size()));
    graphics.DrawLine(TkvGDIPlusPen(brush, static_cast<float>(w)), ps, pe);
    const double length = std::hypot(e.X - s.X, e.Y - s.Y);
    const double dx = (e.X - s.X) / length, dy = (e.Y - s.Y) / length;
    // The colour of each end beyond that end.
    graphics.DrawLine(TkvGDIPlusPen(AColors.front(), static_cast<float>(w)), MovedCeil(s, dx, dy, 2),
                      MovedCeil(s, dx, dy, -w));
    // The far point is measured from the start, not from the end. It still lies well past the end,
    // because w is at least twice the distance between the two unless that distance is tiny.
    graphics.DrawLine(TkvGDIPlusPen(AColors.back(), static_cast<float>(w)), MovedCeil(e, dx, dy, -2),
                      MovedCeil(s, dx, dy, w));
  }

  // Fills the whole rectangle with the first colour and lays an elliptical path gradient over it.
  // In GDI+ position 0 of such a gradient is the rim and 1 the centre point, so the rim meets the
  // fill in the same colour.
  static void RadialGradient(TkvCADImage& APicture, const TkvCADStyleGradient& AStyle, const gfx::Rect& P,
                             const std::vector<gfx::ARGB>& AColors, const TkvSingleList& APositions)
  {
    gfx::Point c, f;
    gfx::Rect ellipse;
    const double radius = AStyle.GetR();
    if (AStyle.GetUnits() != sfUserSpaceOnUse) {
      c = {P.left + RoundInt(AStyle.GetX1() * P.width() / 100), P.top + RoundInt(AStyle.GetY1() * P.height() / 100)};
      f = {P.left + RoundInt(AStyle.GetX2() * P.width() / 100), P.top + RoundInt(AStyle.GetY2() * P.height() / 100)};
      // The radius is a percentage of each side separately, so a rectangle that is not square gets
      // an ellipse. Rounding up keeps a small positive radius from becoming zero.
      const int rx = CeilInt(radius * P.width() / 100);
      const int ry = P.width() == P.height() ? rx : CeilInt(radius * P.height() / 100);
      ellipse = {c.x - rx, c.y - ry, c.x + rx, c.y + ry};
    } else {
      const TFMatrix t = AStyle.GetTransform();
      const TFPoint centre = AStyle.GetPoint1();
      f = Pixel(APicture, TransformPoint(AStyle.GetPoint2(), t));
      ellipse = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -std::numeric_limits<int>::max(),
                 -std::numeric_limits<int>::max()};
      // The ellipse is the pixel box of the four points at the radius from the centre, each taken
      // through the style's transform and the current matrix.
      for (const TFPoint& d : {TFPoint{radius, 0, 0}, TFPoint{-radius, 0, 0}, TFPoint{0, radius, 0},
                               TFPoint{0, -radius, 0}}) {
        const gfx::Point p = Pixel(APicture, TransformPoint(SumFPoints(centre, d), t));
        ellipse.left = std::min(ellipse.left, p.x);
        ellipse.right = std::max(ellipse.right, p.x);
        ellipse.top = std::min(ellipse.top, p.y);
        ellipse.bottom = std::max(ellipse.bottom, p.y);
      }
    }
    TkvGDIPlusGraphics graphics(*APicture.FCanvas);
    graphics.InitParams();
    graphics.FillRectangle(TkvGDIPlusSolidBrush(AColors.front()), GpRectOf(P));
    TkvGDIPlusGraphicsPath path(gfx::fmWinding);
    path.AddEllipse(GpRectOf(ellipse));
    TkvGDIPlusPathGradientBrush brush(path);
    brush.SetCenterPoint(f);
    brush.SetInterpolationColors(AColors.data(), APositions.List(), static_cast<int>(AColors.size()));
    graphics.FillPath(brush, path);
  }

  // The fill's area in the entity's colour (a pattern whose cells are too small or too many to draw).
  static void SolidInstead(TkvCADImage& APicture, TkvDXFEntity* AEntity, const gfx::Rect& P)
  {
    // The colour is read from the current record, so inside a nested pattern it is the colour in
    // force there.
    APicture.SetColor(APicture.CurDraw().Color, ctBrush, false);
    APicture.OutFillRegion(AEntity, gfx::Region(P));
  }

  // How a pattern's cells (sizes from file data) lie over a fill's box.
  enum class TCellFit { Skip, Solid, Tile };
  struct TCells {
    // Both are in drawing units. Start lies on the pattern's grid, at the left end of the first
    // row.
    TFPoint Start, Cell;
    // Columns and Rows are filled in only when the cells are to be tiled; for a solid fill they
    // stay at zero.
    double Columns = 0, Rows = 0, Width = 0, Height = 0;  // Width and Height in pixels
  };
  // A cell of no size (or of no number) is skipped; a cell below one pixel, or more than MaxPatternCells cells, is
  // filled solid in the entity's colour instead.
  static TCellFit FitCells(const TkvCADImage& APicture, const TkvCADStylePattern& APattern, const TFRect& ABox,
                           TCells& ACells)
  {
    // Decides and measures without drawing, so DrawFillEntity can call it ahead of the bitmap
    // buffer and TilePattern can call it again with the same answer.
    TFPoint origin = APattern.GetPoint1();
    TFPoint cell = APattern.GetSize();
    TFRect box = ABox;
    // Origin and size are percentages of the fill's box here: a cell of 25 on a box 80 wide is 20
    // units wide.
    if (APattern.GetUnits() == sfObjectBoundingBox) {
      const double sx = (box.Right - box.Left) / 100, sy = (box.Top - box.Bottom) / 100;
      origin = {origin.X * sx, origin.Y * sy, origin.Z};
      cell = {cell.X * sx, cell.Y * sy, cell.Z};
    }
    // The negated comparisons also catch values that are no number. This test has to come before
    // the divisions by the cell size below.
    if (!(cell.X > 0) || !(cell.Y > 0) || !std::isfinite(cell.X) || !std::isfinite(cell.Y)) return TCellFit::Skip;
    // Moves to the grid line at or before the box's left and top: with origin 0 and cell 10, a
    // left of 23 gives 20 and a top of 47 gives 40. Neighbouring fills with one origin and cell
    // size therefore share one grid.
    const TFPoint start{origin.X + cell.X * std::floor((box.Left - origin.X) / cell.X),
                        origin.Y + cell.Y * std::floor((box.Top - origin.Y) / cell.Y), 0};
    box.Left = std::min(box.Left, start.X);
    box.Top = std::max(box.Top, start.Y);
    box.Bottom = std::min(box.Bottom, start.Y);
    // From 20 to a right edge of 58 with cells of 10 this gives 4, and one more column is added
    // below. Rows go down from Start, and since each cell extends upwards from its own Y, the row
    // at 40 covers a top of 47.
    const double nx = std::ceil((box.Right - box.Left) / cell.X), ny = std::ceil((box.Top - box.Bottom) / cell.Y);
    const TFPoint p0 = PixelF(APicture, start);
    const TFPoint p1 = PixelF(APicture, {start.X + cell.X, start.Y, 0});
    const TFPoint p2 = PixelF(APicture, {start.X, start.Y + cell.Y, 0});
    ACells.Start = start;
    ACells.Cell = cell;
    ACells.Width = std::hypot(p1.X - p0.X, p1.Y - p0.Y);
    ACells.Height = std::hypot(p2.X - p0.X, p2.Y - p0.Y);
    // The product is compared while still a double, so a count too large for an integer is turned
    // away before TilePattern converts it. Exactly a million cells still pass.
    if (!(nx >= 0) || !(ny >= 0) || (nx + 1) * (ny + 1) > MaxPatternCells || !(ACells.Width >= 1) ||
        !(ACells.Height >= 1))
      return TCellFit::Solid;
    ACells.Columns = nx + 1;
    ACells.Rows = ny + 1;
    return TCellFit::Tile;
  }

  // Tiling a pattern by cells: bitmaps of one cell drawn by GDI+, or the pattern's entities drawn in each cell.
  static void TilePattern(TkvCADImage& APicture, TkvCADFill& AFill, const TkvCADStylePattern& APattern,
                          const TFRect& ABox, const gfx::Rect& P)
  {
    std::vector<const TkvCADStylePattern*>& tiled = APicture.FTiledPatterns;
    // Patterns are recognised by address. A pattern whose cell contains a fill with the same
    // pattern would otherwise tile itself without end.
    if (std::find(tiled.begin(), tiled.end(), &APattern) != tiled.end()) return;
    TCells cells;
    switch (FitCells(APicture, APattern, ABox, cells)) {
      case TCellFit::Skip: return;
      case TCellFit::Solid: SolidInstead(APicture, &AFill, P); return;
      case TCellFit::Tile: break;
    }
    const TFPoint start = cells.Start, cell = cells.Cell;
    const double cellWidth = cells.Width, cellHeight = cells.Height;
    tiled.push_back(&APattern);
    // Runs on every way out, including an exception from a nested entity; an entry left behind
    // would keep the pattern from being tiled again during this draw.
    const TScopeExit untile([&tiled]() noexcept { tiled.pop_back(); });
    TkvCADIterate& draw = APicture.CurDraw();
    // The cells overwrite the matrix and colour of the current record, so a full copy is kept and
    // put back however the tiling ends.
    const TkvCADIterate saved = draw;
    const TScopeExit restore([&]() noexcept { draw = saved; });
    const int columns = static_cast<int>(cells.Columns), rows = static_cast<int>(cells.Rows);
    const bool bitmaps =
        APicture.FLibraryGDIPlusExists && !APicture.IsIterator && APicture.FCanvas && AFill.GetUseBuffer();
    if (bitmaps) {
      // The cell is rendered once and the same bitmap is drawn at each grid position. If no bitmap
      // can be made, the pattern draws nothing.
      std::unique_ptr<gfx::Bitmap> tile = AFill.CreateBMPPattern(CeilInt(cellWidth), CeilInt(cellHeight), nullptr);
      if (!tile) return;
      for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
          // Columns step to the right and rows step down in drawing units, with the cell's upper
          // edge one cell height above y.
          const double x = start.X + i * cell.X, y = start.Y - j * cell.Y;
          const gfx::Point corners[3] = {Pixel(APicture, {x, y + cell.Y, 0}), Pixel(APicture, {x + cell.X, y + cell.Y, 0}),
                                         Pixel(APicture, {x, y, 0})};
          KeyedBitmap(APicture, *tile, corners);
        }
      return;
    }
    // The pattern's container box scaled onto the cell.
    const TFRect container = APattern.GetContainerBox();
    const double cw = container.Right - container.Left, ch = container.Top - container.Bottom;
    // A container of no width, or of an infinite one, counts as one unit wide, which keeps the
    // scale finite. The height is treated the same way.
    const double sx = cell.X / (cw == 0 || !std::isfinite(cw) ? 1 : cw);
    const double sy = cell.Y / (ch == 0 || !std::isfinite(ch) ? 1 : ch);
    const TFMatrix scale = ScaleMatrix(sx, sy, 1);
    auto& pattern = const_cast<TkvCADStylePattern&>(APattern);
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        const TFMatrix moved = MultiplyMatrix(TranslationMatrixXYZ(start.X + i * cell.X, start.Y - j * cell.Y, 0),
                                              saved.Matrix);
        // Each cell starts from the saved record, because the entities of the cell before may have
        // changed its colour and other values.
        draw = saved;
        // The scale acts first, then the move to the cell, then the drawing's matrix. With a cell
        // of 10, a container 5 wide and Start at 20, a point at 3 lands in the second column at 6
        // + 30 = 36.
        draw.Matrix = MultiplyMatrix(scale, moved);
        // Has to be worked out anew for the cell's matrix, since EntityProc passes this flag on
        // when it asks an entity for its box points.
        draw.Additional = IsMatrixNotAxisAligned(draw.Matrix, false) ? 1 : 0;
        pattern.Iterate(APicture.FConverter, TkvCADEntityProc(&TkvCADImage::EntityProcOf, &APicture),
                        TkvCADEntityProc(&TkvCADImage::FinishEntityOf, &APicture));
      }
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Hatches and the filled areas.

void TkvCADImage::DrawHatchEntity(TkvDXFEntity* AEntity)
{
  // Builds one region from all boundaries and then picks the way to fill it: gradient, plain
  // colour, pattern lines or a styled brush. Entities of other classes are ignored.
  auto* polygon = EntityAs<TkvCADPolyPolygon>(AEntity);
  if (!polygon) return;
  // The export path draws through its callbacks.
  const bool canvas = CanvasDrawing() || IsIterator;
  // The selection matrix can need the area even when nothing goes to the canvas, so the two
  // targets are tested separately.
  const bool sel = IsSelectionMatrixActive() && !FSnapOnlyIterate;
  if (!canvas && !sel) return;
  auto* hatch = dynamic_cast<TkvCADHatch*>(polygon);
  if (AEntity->GetEntType() == ceHatch && hatch && hatch->GetFillStyle() == fsCAD &&
      (!hatch->ParsedLines() || hatch->ParsedLines()->Count() == 0))
    return;
  gfx::Region region;
  // The clips selected below narrow the canvas for this entity only. The guard undoes them on each
  // of the returns that follow and clears the brush colour for the next entity.
  const int saved = SaveEntityDC(AEntity);
  const TScopeExit done([&]() noexcept {
    RestoreEntityDC(AEntity, saved);
    SetColor(FColorBrush, ctBrushClear, false);
  });
  // A fill that keeps a rule of its own takes it; every other fill the picture's.
  const int rule = polygon->GetFillMode() != 0 ? polygon->GetFillMode() : GetPolyFillMode();
  const gfx::FillMode mode = rule == 2 ? gfx::fmWinding : gfx::fmAlternate;
  // By the alternate rule every boundary toggles what it covers. By the winding rule the boundaries wind together:
  // a boundary inside another and running the same way round adds to it, one running the other way cuts a hole.
  int boundaries = 0;
  std::vector<gfx::Point> windingPoints;
  std::vector<int> windingCounts;
  for (const auto& boundary : polygon->Boundaries()) {
    if (!boundary || boundary->Count() == 0) continue;
    // FPoly is emptied for each boundary and so holds the last one after the loop. The shortcuts
    // for a single boundary below depend on that.
    FPoly.clear();
    AddF2DPointsToPoly(*boundary);
    if (mode == gfx::fmWinding) {
      windingPoints.insert(windingPoints.end(), FPoly.begin(), FPoly.end());
      windingCounts.push_back(static_cast<int>(FPoly.size()));
    } else {
      region ^= gfx::Region::FromPolygon(FPoly, mode);
    }
    ++boundaries;
  }
  // Winding numbers add up across boundaries, so all polygons must enter one call; combining
  // finished regions would lose their directions.
  if (!windingCounts.empty()) region = gfx::Region::FromPolyPolygon(windingPoints, windingCounts, mode);
  if (FCanvas) FCanvas->setPolyFillMode(mode);
  if (FCanvas && FCanvas->isRecording() && FCanvas->clip() && !FCanvas->clip()->isEmpty()) region &= *FCanvas->clip();
  TkvCADIterate& draw = CurDraw();
  const bool isFill = dynamic_cast<TkvCADFill*>(polygon) != nullptr;

  if (polygon->GetSolidFill()) {
    const auto* gradientPolygon = dynamic_cast<const TkvCADGradientPolygon*>(polygon);
    const bool gradient = gradientPolygon && IsGradientPolygon(polygon);
    if (gradient && !IsIterator) {
      if (CanvasDrawing()) {
        // The gradient paints the region's whole box, and only this clip gives it the shape of the
        // area.
        SelectClipRegion(AEntity, region, true);
        if (isFill)
          DrawFillEntity(AEntity);
        else
          TkvDrawFills::GradientPolygon(*this, *gradientPolygon, region);
      }
      if (sel) TkvDrawFills::SelectionFill(*this, AEntity, boundaries, region);
    } else if (!FLibraryGDIPlusExists || IsIterator || FConverting) {
      if (isFill) {
        ApplyClipRegion(AEntity, region);
        DrawFillEntity(AEntity);
      } else {
        // Only the export path brings a gradient here, and it is exported as a plain fill in its
        // first colour.
        if (gradient) draw.Color = gradientPolygon->GetGradientColor(0);
        SetColor(draw.Color, ctBrush, false);
        if (boundaries == 1)
          OutPolygon(AEntity, FPoly);
        else
          OutFillRegion(AEntity, region);
      }
    } else {
      if (sel) TkvDrawFills::SelectionFill(*this, AEntity, boundaries, region);
      if (CanvasDrawing()) {
        // As with gradients, the clip gives the shape and the rectangle merely covers the region's
        // box.
        SelectClipRegion(AEntity, region, true);
        TkvGDIPlusGraphics graphics(*FCanvas);
        graphics.InitParams();
        graphics.FillRectangle(TkvGDIPlusSolidBrush(GetDrawARGB(draw.Color)), GpRectOf(region.box()));
      }
    }
    return;
  }

  const TkvFillStyle style = hatch ? hatch->GetFillStyle() : fsSolid;
  switch (style) {
    case fsClear: return;
    case fsCAD:
      if (hatch && hatch->ParsedLines()) OutLineTypedPolyline(AEntity, *hatch->ParsedLines(), false);
      return;
    default:
      SetColor(draw.Color, ctBrush, false);
      // The style is handed over by its number, so the order of the fill styles has to stay in
      // step with what SetStyle expects.
      SetStyle(static_cast<int>(style), ctBrush);
      OutFillRegion(AEntity, region);
      return;
  }
}

// Draws the fill's box and depends on DrawHatchEntity having clipped to the boundaries first.
// Gradients go through GDI+; any other style is tried as a buffered bitmap and then as tiled
// cells.
void TkvCADImage::DrawFillEntity(TkvDXFEntity* AEntity)
{
  auto* fill = EntityAs<TkvCADFill>(AEntity);
  if (!fill) return;
  const TFRect box = fill->GetBox();
  // The sizes and cell counts below are computed from this box, so one that is unset or not finite
  // ends the fill here.
  if (IsInvalidBox(box) || !IsFiniteBox(box)) return;
  const gfx::Rect P = TkvDrawFills::FillPixelRect(*this, box);
  const TkvCADIterate& draw = CurDraw();
  TkvCADStyleFill* style = fill->GetStyleFill();
  const auto* gradient = dynamic_cast<const TkvCADStyleGradient*>(style);
  if (!gradient || IsIterator) {
    // The cells decide first: the bitmap buffer is made of the same cells.
    const auto* pattern = dynamic_cast<const TkvCADStylePattern*>(style);
    TkvDrawFills::TCells cells;
    if (pattern) switch (TkvDrawFills::FitCells(*this, *pattern, box, cells)) {
        case TkvDrawFills::TCellFit::Skip: return;
        case TkvDrawFills::TCellFit::Solid: TkvDrawFills::SolidInstead(*this, fill, P); return;
        case TkvDrawFills::TCellFit::Tile: break;
      }
    // The buffered bitmap is drawn in one piece for the whole box. When it is not available,
    // control falls through to tiling cell by cell.
    if (FLibraryGDIPlusExists && !IsIterator && FCanvas && fill->GetUseBuffer() && fill->CreateBMPFill(draw.Matrix, nullptr)) {
      if (const gfx::Bitmap* bitmap = fill->GetBMPImage()) {
        const bool crossover = FConverter->GetIsCrossoverMatrix();
        // A crossover matrix exchanges the box's two horizontal edges, so that the bitmap's
        // vertical direction follows the direction of the matrix.
        const double upper = crossover ? box.Top : box.Bottom, lower = crossover ? box.Bottom : box.Top;
        const gfx::Point corners[3] = {TkvDrawFills::Pixel(*this, {box.Left, upper, 0}),
                                       TkvDrawFills::Pixel(*this, {box.Right, upper, 0}),
                                       TkvDrawFills::Pixel(*this, {box.Left, lower, 0})};
        TkvDrawFills::KeyedBitmap(*this, *bitmap, corners);
        return;
      }
    }
    if (pattern) TkvDrawFills::TilePattern(*this, *fill, *pattern, box, P);
    return;
  }
  if (!FLibraryGDIPlusExists || !FCanvas) return;
  TkvSingleList positions;
  TkvIntegerList values;
  gradient->GetPositionColors(positions, values);
  // Colours and positions are used in pairs, so both are cut to the shorter list. With no pair the
  // fill stops, since the gradient routines read the first colour without asking.
  const int n = std::min(positions.Count(), values.Count());
  if (n < 1) return;
  std::vector<gfx::ARGB> colors;
  for (int i = 0; i < n; ++i) colors.push_back(GetDrawARGB(static_cast<TColor>(values.GetItem(i))));
  if (positions.Count() > n) positions.SetCount(n);
  if (gradient->GetLinear())
    TkvDrawFills::LinearGradient(*this, *gradient, P, colors, positions);
  else
    TkvDrawFills::RadialGradient(*this, *gradient, P, colors, positions);
}

// ---------------------------------------------------------------------------------------------------------------
// Multi-polygons and wipeouts.

void TkvCADImage::DrawMPolygonEntity(TkvDXFEntity* AEntity)
{
  auto* polygon = EntityAs<TkvCADMPolygon>(AEntity);
  if (!polygon) return;
  TkvCADIterate& draw = CurDraw();
  // GetEntityColor works from the entity's own colour, so the fill colour is put into the entity
  // while its area is drawn. The guard returns the original before the outline is coloured.
  const TkvColorCAD own = polygon->GetColorCAD(), fillColor = polygon->GetFillColor();
  {
    // The area is filled in the fill colour; the entity gets its own colour back whatever happens.
    const TScopeExit restore([&]() noexcept { polygon->SetColorCAD(own); });
    polygon->SetColorCAD(fillColor);
    draw.Color = GetEntityColor(AEntity, draw.Insert);
    SetColor(draw.Color, ctPen, false);
    DrawHatchEntity(AEntity);
  }
  // The record still holds the fill colour, so the outline's colour and pen are set again when the
  // two differ.
  if (!IsSameColorCAD(fillColor, own)) {
    draw.Color = GetEntityColor(AEntity, draw.Insert);
    SetColor(draw.Color, ctPen, false);
    SetEntityPenWidth(AEntity);
  }
  const bool sel = !IsIterator && IsSelectionMatrixActive() && !FSnapOnlyIterate;
  if (sel) {
    SetSelectionElement(AEntity);
    // Only the outline is registered from here on; the area itself was already entered by
    // DrawHatchEntity.
    FSelectionMatrix->Brush().SetStyle(gfx::bsClear);
    FSelectionMatrix->Changed();
  }
  for (const auto& boundary : polygon->Boundaries()) {
    if (!boundary || boundary->Count() == 0) continue;
    // Boundaries are outlined one at a time, each through the export callback or onto the canvas
    // and the selection matrix.
    FPoly.clear();
    AddF2DPointsToPoly(*boundary);
    if (IsIterator) {
      if (ExpPolyline) ExpPolyline(FPoly);
      continue;
    }
    if (CanvasDrawing()) FCanvas->polyline(FPoly);
    if (sel) FSelectionMatrix->Canvas().polyline(FPoly);
  }
}

void TkvCADImage::DrawWipeoutEntity(TkvDXFEntity* AEntity)
{
  auto* wipeout = EntityAs<TkvCADWipeout>(AEntity);
  if (!wipeout) return;
  // The background is laid down before the outline, which would otherwise be covered. Hiding
  // wipeouts leaves out only the outline, not the covering area.
  if (CanvasDrawing() || IsIterator)
    FillRegionSolid(CreatePolylineRegion(wipeout->PolyPoints()), GetEffectiveBackgroundColor());
  if (!FConverter->GetHideWipeouts()) DrawPolylineEntity(AEntity);
}

void TkvCADImage::FillRegionSolid(const gfx::Region& ARegion, TColor AColor)
{
  if (IsIterator) {
    if (ExpFillRgn) {
      SetColor(AColor, ctBrush, false);
      // The export callback receives the region as a list of rectangles; without a callback
      // nothing is exported.
      ExpFillRgn(ARegion.rects());
    }
  } else if (!FSnapOnlyIterate && FCanvas) {
    SetColor(AColor, ctBrush, false);
    // Works on a copy of the canvas's brush and forces it solid, so a pattern or bitmap left by an
    // earlier entity cannot show in the filled area.
    gfx::BrushDesc brush = FCanvas->brush();
    brush.color = AColor;
    brush.style = gfx::bsSolid;
    brush.bitmap.reset();
    FCanvas->fillRegion(ARegion, brush);
  }
}
