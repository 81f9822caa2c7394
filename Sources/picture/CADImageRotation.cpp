// The drawing picture: the draw matrix, view rotation and its brackets, coordinates back from the picture, and the
// model viewport and "*ACTIVE" view record that the writers store.
#include <cmath>

#include "document/DXFConvLayouts.h"
#include "document/DXFConvViewports.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
// The X rotation of the isometric views: minus the angle between a cube's diagonal and its base.
constexpr double IsometricXAngle = -54.735610317245345688;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The draw matrix.

void TkvCADImage::SetDrawMatrix(const TFMatrix& AMatrix)
{
  // The matrix is kept twice and the Additional flag is worked out from it, so a new matrix has to
  // come through here: writing one field alone would leave the other two describing the old view.
  FDraw.Matrix = AMatrix;
  FDraw.DrawMatrix = AMatrix;
  FDraw.Additional = IsMatrixNotAxisAligned(AMatrix, false) ? 1 : 0;
  // While CustomDraw is set the fields still change, but neither OnMatrixChanged nor Changed is
  // raised.
  if (!CustomDraw) {
    DoMatrixChanged();
    changed();
  }
}

void TkvCADImage::DoMatrixChanged()
{
  if (OnMatrixChanged) OnMatrixChanged(this);
}

// Under the matrix of the entity being drawn while a draw iterates (the inserts entered included).
TPoint TkvCADImage::GetPoint(const TFPoint& APoint) const { return TransformPointToIntPoint(APoint, CurDraw().Matrix); }

// Builds on the matrix in force and goes through SetDrawMatrix, so the flag and the notifications
// follow each step.
void TkvCADImage::ScaleDrawMatrix(double ASx, double ASy, double ASz)
{
  SetDrawMatrix(ScaleMatrixBy(FDraw.Matrix, TFPoint{ASx, ASy, ASz}));
}

void TkvCADImage::TranslateDrawMatrix(double ADx, double ADy, double ADz)
{
  SetDrawMatrix(TranslateMatrix(FDraw.Matrix, ADx, ADy, ADz));
}

// ---------------------------------------------------------------------------------------------------------------
// Rotation.

void TkvCADImage::DoBeforeRotate()
{
  // Brackets nest, and the event belongs to the outermost one. RotToView(vdLeft) takes the count
  // to 1 and its two Rotate calls take it to 2 and back, so a host hears one event before and one
  // after, not three of each.
  if (FRotCount++ == 0 && OnBeforeRotate) OnBeforeRotate(this);
}

void TkvCADImage::DoAfterRotate()
{
  // A closing call without an opening one is held at 0, so it cannot make a later opening call
  // miss its event.
  if (--FRotCount < 0) FRotCount = 0;
  if (FRotCount != 0) return;
  // The layout is refreshed before the event, so a handler already sees the turned layout.
  RefreshCurrentLayout();
  if (OnAfterRotate) OnAfterRotate(this);
}

void TkvCADImage::Rotate(TkvAxes AAxis, double AAngle)
{
  // The remainder of the turn, with the sign of the angle.
  const double rest = std::fmod(AAngle, 360.0);
  // Turns about Z by multiples of 90, judged on the rounded angle, keep the view right-angled: 450
  // leaves 90 and passes, 45 sets the flag. About X or Y any remainder sets it, while a full 360
  // leaves 0 and does not. The flag is only raised here, never lowered.
  if (AAxis == axisZ ? Round(std::fabs(rest)) % 90 != 0 : rest != 0) FBadRotation = true;
  DoBeforeRotate();
  try {
    // The matrix takes the angle as given: a turn of 450 degrees is the matrix of 90.
    const TFMatrix rotation = AxisRotationMatrix(AAxis, AAngle * Pi / 180, 1e-15);
    // The new turn is the second operand, applied on top of the rotation the layout already has,
    // so the order of successive calls matters. Without a current layout only the flag and
    // FZRotate change.
    if (TkvDXFLayout* layout = GetCurrentLayout())
      layout->SetRotMatrix(MultiplyMatrix(layout->GetRotMatrix(), rotation));
    if (AAxis == axisZ) FZRotate += rest;
  } catch (...) {
    // The bracket must close on failure too: a count left above 0 would silence the events and the
    // refresh of later rotations.
    DoAfterRotate();
    throw;
  }
  DoAfterRotate();
}

void TkvCADImage::RotToView(TkvDXFViewDirection AView)
{
  // Named views start from the identity and the default one from the document's view twist. As
  // this start replaces the layout's rotation, the result does not depend on the view shown
  // before.
  TFMatrix start = IdentityMatrix;
  if (AView == vdDefault) {
    FBadRotation = false;
    start = FConverter->GetViewTwistMatrix();
  }
  // This outer bracket makes the one or two Rotate calls below a single change for the host, with
  // one refresh at the end.
  DoBeforeRotate();
  try {
    FConverter->DoExtents();
    TkvDXFLayout* layout = GetCurrentLayout();
    if (layout) layout->SetRotMatrix(start);
    switch (AView) {
      case vdBottom: Rotate(axisY, 180); break;
      case vdLeft:
        Rotate(axisY, 90);
        Rotate(axisZ, 90);
        break;
      case vdRight:
        Rotate(axisY, -90);
        Rotate(axisZ, -90);
        break;
      case vdFront: Rotate(axisX, -90); break;
      case vdBack:
        Rotate(axisX, 90);
        Rotate(axisZ, 180);
        break;
      case vdSWIsometric:
        // The turn about Z chooses the corner that faces the viewer, and the turn about X then
        // tips the drawing, so the two cannot be swapped. The four isometric views differ only in
        // the Z angle: 45, -45, 135 or -135.
        Rotate(axisZ, 45);
        Rotate(axisX, IsometricXAngle);
        break;
      case vdSEIsometric:
        Rotate(axisZ, -45);
        Rotate(axisX, IsometricXAngle);
        break;
      case vdNWIsometric:
        Rotate(axisZ, 135);
        Rotate(axisX, IsometricXAngle);
        break;
      case vdNEIsometric:
        Rotate(axisZ, -135);
        Rotate(axisX, IsometricXAngle);
        break;
      case vdDefault:
      case vdTop:
        // The next draw brings the layout's turn about Z back to 0.
        if (layout) FZRotate = -layout->GetRotZAngle();
        break;
    }
  } catch (...) {
    DoAfterRotate();
    throw;
  }
  DoAfterRotate();
}

// Works on the model layout of the given document, which need not be the current layout. A null
// document leaves the rotation alone, but the bracket still refreshes and raises its events.
void TkvCADImage::ApplyViewTwist(TkvDXFConverter* ADocument)
{
  DoBeforeRotate();
  try {
    if (TkvDXFLayout* model = ADocument ? ADocument->GetModelLayout() : nullptr)
      model->SetRotMatrix(ADocument->GetViewTwistMatrix());
  } catch (...) {
    DoAfterRotate();
    throw;
  }
  DoAfterRotate();
}

void TkvCADImage::RotateIf3D(const TFRect& ABox, bool& AFlat)
{
  // Flat means lying in the plane Z = 0, not merely having no thickness: a box with both Z values
  // at 5 is not flat and gets the 3D view.
  AFlat = std::fabs(ABox.Z1) < 1e-12 && std::fabs(ABox.Z2) < 1e-12;
  if (!AFlat) RotToView(GetDefault3DView());
}

bool TkvCADImage::IsRightAngleRotation(double AAngle) const
{
  if (FBadRotation) return false;
  // Rounding comes first because the integer division cuts off: 89.99999999 rounds to 90 and gives
  // 90, which matches, where cutting it to 89 would give 0. For 135 the division gives 90, which
  // does not match.
  return IsNearlyEqualRel(AAngle, static_cast<double>(Round(AAngle) / 90 * 90), 1e-9);
}

void TkvCADImage::GetBoxByKind(int AKind, TFRect& ABox) const
{
  const TkvDXFLayout* layout = GetCurrentLayout();
  // The swaps below read this untouched copy, since ABox is overwritten as they go. Kind 1
  // exchanges X and Z, kind 2 exchanges Y and Z: with X from 0 to 10 and Z from 2 to 3, kind 1
  // gives Left 2, Right 3 and a depth from 0 to 10.
  const TFRect box = layout ? layout->GetBox() : BadRectSentinel;
  ABox = box;
  if (AKind == 1) {
    ABox.Left = box.Z1;
    ABox.Right = box.Z2;
    ABox.Z1 = box.Left;
    ABox.Z2 = box.Right;
  } else if (AKind == 2) {
    ABox.Top = box.Z2;
    ABox.Bottom = box.Z1;
    ABox.Z1 = box.Bottom;
    ABox.Z2 = box.Top;
  }
}

void TkvCADImage::GetLayoutRotMatrix(TFMatrix& AMatrix) const { AMatrix = RotationOf(GetCurrentLayout()); }

TFPoint TkvCADImage::GetRealImagePoint(const TFPoint& APoint) const
{
  return TransformPoint(APoint, RotationOf(GetCurrentLayout()));
}

// ---------------------------------------------------------------------------------------------------------------
// Coordinates.

TFPoint TkvCADImage::GetCADCoords(double AXScaled, double AYScaled) const
{
  const TkvDXFLayout* layout = GetCurrentLayout();
  // The zero point stands for "no answer" throughout this method, so a caller cannot tell it from
  // a real hit on the origin.
  if (!layout || IsInvalidBox(layout->GetBox())) return {};

  // The position inside the drawing without its border.
  double x = AXScaled, y = AYScaled;
  if (!FIsWithoutBorder) {
    if (BorderType == btRatio) {
      // Here BorderSize is a share of the drawing's size. With a share of 0.1 and no shift, x
      // becomes 1.2 * x - 0.1: the picture's edge 0 maps to -0.1, outside the drawing, and the
      // middle 0.5 stays 0.5.
      const double bx = BorderSize + FXDisproportionateShift;
      x = (2 * bx + 1) * x - bx;
      const double by = BorderSize + FYDisproportionateShift;
      y = (2 * by + 1) * y - by;
    } else if (BorderType == btGlobal) {
      TFRect extents;
      GetDrawingExtents(extents);
      // Here BorderSize is a length, and the extents include it on both sides. Extents 120 wide
      // with a border of 10 leave 100, so the share is again 0.1.
      const double w = extents.Right - extents.Left - 2 * BorderSize;
      if (w == 0) return {};
      const double bx = BorderSize / w + FXDisproportionateShift;
      x = (2 * bx + 1) * x - bx;
      const double h = extents.Top - extents.Bottom - 2 * BorderSize;
      if (h == 0) return {};
      const double by = BorderSize / h + FYDisproportionateShift;
      y = (2 * by + 1) * y - by;
    } else {
      return {};
    }
  }

  // The view kind: the drawing's Y axis (2) or X axis (1) along the line of sight, or neither (0).
  const TFMatrix& r = layout->GetRotMatrix();
  // When a drawing axis points along the line of sight, a position in the picture says nothing
  // about it. The box and matrix are then rearranged so that the two visible axes take the places
  // of X and Y.
  const int kind = std::fabs(std::fabs(r.EY.Z) - 1) < 1e-6 ? 2 : std::fabs(std::fabs(r.EX.Z) - 1) < 1e-6 ? 1 : 0;
  TFRect b;
  GetBoxByKind(kind, b);
  TFMatrix m = r;
  if (kind == 1) {
    m.EX = {r.EZ.X, r.EZ.Y, 0};
    m.EY = {r.EY.X, r.EY.Y, 0};
    m.EZ = {0, 0, 0};
  } else if (kind == 2) {
    m.EX = {r.EX.X, r.EX.Y, 0};
    m.EY = {r.EZ.X, r.EZ.Y, 0};
    m.EZ = {0, 0, 0};
  }

  // The projected sizes and the share of the depth in them.
  const double w = b.Right - b.Left, h = b.Top - b.Bottom;
  // The size the box's X and Y sides take up in the view. The depth is counted apart, in cx and
  // cy, because the answer is sought on a plane and not in the whole solid.
  const double pw = std::fabs(w * m.EX.X) + std::fabs(h * m.EY.X);
  const double ph = std::fabs(h * m.EY.Y) + std::fabs(w * m.EX.Y);
  if (pw == 0 || ph == 0) return {};
  const double depth = b.Z2 - b.Z1;
  const double cx = std::fabs(depth * m.EZ.X), cy = std::fabs(depth * m.EZ.Y);
  const double kx = b.Z1 * m.EZ.X / (pw + cx), ky = b.Z1 * m.EZ.Y / (ph + cy);
  const TFPoint centre{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2, 0};
  // The depth widens the picture on the left when EZ.X is not positive, and that strip is taken
  // off first. With pw 80, cx 20 and Z1 0, the strip is 0.2: x = 0.2 gives dx = -40 and x = 1
  // gives dx = 40, the two edges of the plane.
  const double sx = m.EZ.X <= 0 ? cx / (pw + cx) : 0;
  const double sy = m.EZ.Y <= 0 ? cy / (ph + cy) : 0;
  const double dx = ((x - sx + kx) * (pw + cx) / pw - 0.5) * pw;
  const double dy = ((y - sy + ky) * (ph + cy) / ph - 0.5) * ph;

  // Onto the view plane, then back through the transposed rotation.
  const TFPoint n = TransformPoint(TFPoint{0, 0, 1}, m);
  const double a = DotProduct(n, TFPoint{0, 0, -1});
  // Finds where the line of sight through (dx, dy) meets the turned plane; -t is its depth there.
  // A plane seen edge on gives a = 0, and the depth stays 0 instead of dividing by it.
  const double t = a != 0 ? DotProduct(n, TFPoint{-dx, -dy, 0}) / a : 0;
  TFMatrix transposed = m;
  transposed.EX = {m.EX.X, m.EY.X, m.EZ.X};
  transposed.EY = {m.EX.Y, m.EY.Y, m.EZ.Y};
  transposed.EZ = {m.EX.Z, m.EY.Z, m.EZ.Z};
  const TFPoint p = TransformPoint(TFPoint{dx, dy, -t}, transposed);
  // Undoes the axis exchange of GetBoxByKind. The coordinate along the line of sight cannot be
  // known and is returned as 0.
  switch (kind) {
    case 1: return {0, p.Y + centre.Y, p.X + centre.X};
    case 2: return {p.X + centre.X, 0, p.Y + centre.Y};
    default: return {p.X + centre.X, p.Y + centre.Y, 0};
  }
}

TFPoint TkvCADImage::GetCADCoords(double AXScaled, double AYScaled, TFPoint& ACoordsInUCS) const
{
  const TFPoint point = GetCADCoords(AXScaled, AYScaled);
  ACoordsInUCS = point;
  PointToUCS(ACoordsInUCS);
  return point;
}

void TkvCADImage::PointToUCS(TFPoint& APoint) const
{
  TFMatrix ucs;
  FConverter->GetUCS(GetCurrentLayout(), ucs);
  // E0 is added after the projection, so it is an offset measured along the UCS axes, not an
  // origin to subtract beforehand.
  APoint = {DotProduct(APoint, ucs.EX) + ucs.E0.X, DotProduct(APoint, ucs.EY) + ucs.E0.Y,
            DotProduct(APoint, ucs.EZ) + ucs.E0.Z};
}

TPoint TkvCADImage::GetPointUCS(const TFPoint& APoint) const { return GetPoint(APoint); }

// ---------------------------------------------------------------------------------------------------------------
// The model viewport and the "*ACTIVE" view record.

TObjectPtr<TkvDXFViewport> TkvCADImage::CreateModelViewport(uint64_t AHandle) const
{
  TObjectPtr<TkvDXFViewport> viewport(new TkvDXFViewport());
  viewport->SetHandle(AHandle);
  const TkvDXFLayout* model = FConverter->GetLayout(0);
  const TFMatrix r = RotationOf(model);
  // An empty model has no box: it is shown as the unit box, as the extents show it.
  TFRect box = model ? model->GetBox() : PictureUnitBox;
  if (IsInvalidBox(box)) box = PictureUnitBox;
  const TFRect turned = TransformBoxCopy(box, r);
  double width = turned.Right - turned.Left;
  double height = turned.Top - turned.Bottom;
  TFPoint centre = MidPoint(box.TopLeft(), box.BottomRight());
  // The visible part is stored only if the model is on show and the area has a size; otherwise the
  // viewport takes in the whole model.
  if (model && GetCurrentLayout() == model && FVisibleArea.X != 0 && FVisibleArea.Y != 0) {
    const TFRect shown = TransformBoxCopy(box, FDraw.Matrix);
    const double dw = shown.Right - shown.Left, dh = shown.Top - shown.Bottom;
    if (dw != 0 && dh != 0) {
      // Scales the model's size by area over drawn size: 100 units drawn 400 pixels wide in an
      // area of 800 pixels give a width of 200.
      width = width * FVisibleArea.X / dw;
      height = height * FVisibleArea.Y / dh;
      // The middle of the area as a share of the drawn box, with the vertical share turned over.
      centre = GetCADCoords((FVisibleArea.X / 2.0 - shown.Left) / dw, 1 - (FVisibleArea.Y / 2.0 - shown.Bottom) / dh);
    }
  }
  // A drawing without extent in one direction still needs a usable size, and CreateActiveVPort
  // divides by the height.
  if (height == 0) height = 1;
  if (width == 0) width = 1;
  viewport->SetPSpaceWidth(width);
  viewport->SetPSpaceHeight(height);
  const TFPoint seen = TransformPoint(centre, r);
  viewport->SetPSpaceCenter(seen);
  viewport->SetMSpaceCenter(seen);
  viewport->SetViewTarget(TFPoint{0, 0, 0});
  // The third components are the view's Z axis in drawing coordinates. The identity gives (0, 0,
  // 1), the view from the top.
  viewport->SetViewDirection(TFPoint{r.EX.Z, r.EY.Z, r.EZ.Z});

  // The twist: the angle of the X axis of the view's own system once turned by the rotation.
  TFMatrix axes = IdentityMatrix;
  GetArbitraryAxes(viewport->GetViewDirection(), axes.EX, axes.EY, axes.EZ);
  axes.E0 = {0, 0, 0};
  const TFMatrix g = MultiplyMatrix(axes, r);
  double twist = 0;
  // Rounding can push the cosine slightly past 1, where acos gives no number, so both ends are
  // handled apart: 0 or Pi. As acos returns only 0 to Pi, the sign comes from EX.Y: a turned axis
  // of (0, -1) gives -90 degrees.
  if (std::fabs(g.EX.X) < 1) {
    twist = std::acos(g.EX.X);
    if (g.EX.Y < 0) twist = -twist;
  } else if (g.EX.X < 0) {
    twist = Pi;
  }
  viewport->SetViewTwistAngle(static_cast<float>(twist * 180 / Pi));
  viewport->SetFrontClipPlane(0);
  viewport->SetBackClipPlane(0);
  viewport->SetMSpaceHeight(height);
  return viewport;
}

TObjectPtr<TkvDXFVport> TkvCADImage::CreateActiveVPort(uint64_t AHandle) const
{
  TObjectPtr<TkvDXFVport> record(new TkvDXFVport());
  record->SetName(u"*ACTIVE");
  record->SetHandle(AHandle);
  // This viewport only supplies values, so that the record and a stored model viewport show the
  // same view; it is released on return.
  const TObjectPtr<TkvDXFViewport> viewport = CreateModelViewport(0);
  const double height = viewport->GetPSpaceHeight();
  record->SetViewHeight(height);
  // Width over height: 200 by 100 gives 2.
  record->SetViewAspectRatio(std::fabs(height) < 1e-12 ? 1 : viewport->GetPSpaceWidth() / height);
  // A viewport table entry's view centre is a point of the display's plane (DCS): it holds no height, which a DWG
  // would not keep.
  TFPoint center = viewport->GetMSpaceCenter();
  center.Z = 0;
  record->SetViewCenterPoint(center);
  record->SetViewTarget(viewport->GetViewTarget());
  record->SetViewDirection(viewport->GetViewDirection());
  record->SetViewTwistAngle(viewport->GetViewTwistAngle());
  record->SetCircleZoomPercent(100);
  record->SetUCSOrigin(TFPoint{0, 0, 0});
  record->SetUCSXDir(TFPoint{1, 0, 0});
  record->SetUCSYDir(TFPoint{0, 1, 0});
  record->SetUCSVP(false);
  return record;
}

bool TkvCADImage::CheckActiveVPort() { return FConverter->CheckActiveVPortHeight(AbsHeight()); }
