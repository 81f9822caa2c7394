// Lines, points, solids, traces, 3D faces and vertices.
#include "document/DXFConvBasicEntities.h"

#include <cmath>
#include <numbers>

#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvRoutines.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"

namespace {

// The box of the first ACount points.
TFRect BoxOfPoints(const TFPoint* APoints, int ACount)
{
  // With a count of 0 the sentinel itself comes back, which is no real box.
  TFRect box = BadRectSentinel;
  for (int i = 0; i < ACount; ++i) GrowBox(box, APoints[i]);
  return box;
}

// The polylines of a point's shape for mode AMode (low 8 bits, not 0 or 1) and size ASize, as offsets from the point
// in the object coordinates of its extrusion. Every point of a drawing has the same: the last set made on the
// thread is kept, so that the points of a large drawing do not each make their own.
const std::vector<std::vector<TF2DPoint>>& PointShapeOffsets(int32_t AMode, double ASize, int ACircleParts)
{
  // The initial mode of -1 matches no call, since modes here are 0 to 255. The reference handed
  // out stays good only until the next call on the same thread with another mode, size or part
  // count, which replaces the offsets.
  struct TKept {
    int32_t Mode = -1;
    double Size = 0;
    int Parts = 0;
    std::vector<std::vector<TF2DPoint>> Offsets;
  };
  thread_local TKept kept;
  const int n = ACircleParts > 0 ? ACircleParts : GetCirclePartsSetting();
  if (kept.Mode == AMode && kept.Size == ASize && kept.Parts == n) return kept.Offsets;
  const double s = ASize;
  std::vector<std::vector<TF2DPoint>> offsets;
  // The low three bits choose the central figure, and the bits 0x20 and 0x40 add a circle and a
  // square around it. Mode 34 is 32 + 2, a plus sign with a circle: at size 10 the arms reach 10
  // from the point and the circle has radius 5. Central values 1, 5, 6 and 7 add no figure of
  // their own.
  switch (AMode & 7) {
    // BuildShape returns early for a plain mode 0, so from there this dot is made only together
    // with a circle or square, as in mode 32.
    case 0: offsets.push_back({{0, 0}}); break;
    case 2:
      offsets.push_back({{0, s}, {0, -s}});
      offsets.push_back({{s, 0}, {-s, 0}});
      break;
    case 3: {
      // The factor is the sine of 45 degrees, so the diagonal arms are as long as those of the
      // plus sign: size 10 gives k = 7.07 and an arm end 10 from the point.
      const double k = s * 0.7071067811865476;
      offsets.push_back({{k, k}, {-k, -k}});
      offsets.push_back({{k, -k}, {-k, k}});
      break;
    }
    case 4: offsets.push_back({{0, 0}, {0, s / 2}}); break;
    default: break;
  }
  if ((AMode & 0x20) != 0) {
    std::vector<TF2DPoint>& circle = offsets.emplace_back();
    circle.reserve(static_cast<size_t>(n) + 1);
    // The loop runs to n inclusive: the last point, at the full turn, closes the circle, which is
    // why n + 1 places are reserved.
    for (int i = 0; i <= n; ++i) {
      const double t = 2 * std::numbers::pi * i / n;
      circle.push_back({s / 2 * std::cos(t), s / 2 * std::sin(t)});
    }
  }
  if ((AMode & 0x40) != 0) offsets.push_back({{-s / 2, s / 2}, {s / 2, s / 2}, {s / 2, -s / 2}, {-s / 2, -s / 2}, {-s / 2, s / 2}});
  kept = {AMode, ASize, n, std::move(offsets)};
  return kept.Offsets;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFLine.

KV_IMPLEMENT_CLASS(TkvDXFLine, TkvDXFPenLine)

void TkvDXFLine::Loaded(TkvDXFConverter* AConverter)
{
  // The storing bases' step only: the line-type default and the extrusion step of the pen bases do not apply.
  TkvDXFObjectEntityColor::Loaded(AConverter);
  if (AConverter && !GetLayer()) SetLayer(AConverter->LayerByName(u"0"));
}

TFRect TkvDXFLine::GetBox() const
{
  const TFPoint p0 = GetPoint();
  TFRect box = FRectOfPoints(p0, p0);
  GrowBox(box, FPoint1);
  if (FZThick != 0) {
    GrowBox(box, {p0.X, p0.Y, p0.Z + FZThick});
    GrowBox(box, {FPoint1.X, FPoint1.Y, FPoint1.Z + FZThick});
  }
  return box;
}

// Without thickness the two ends describe the line exactly, and AAll makes no difference; with
// thickness the base class reports the points. A null AProc only asks whether there is a box.
bool TkvDXFLine::GetBoxPoints(TFPointProc AProc, bool AAll) const
{
  if (FZThick != 0) return TkvDXFPenLine::GetBoxPoints(AProc, AAll);
  if (AProc) {
    AProc(GetPoint());
    AProc(FPoint1);
  }
  return true;
}

void TkvDXFLine::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenLine::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFLine*>(ASource)) FPoint1 = source->FPoint1;
}

double TkvDXFLine::GetLength() const
{
  const TFPoint d = SubtractPoint(FPoint1, GetPoint());
  return LengthAbove(d.X, d.Y, d.Z);
}

// Keeps the start point and moves the end along the present direction. From (0,0,0) to (3,4,0), a
// length of 10 gives the factor 10 / 5 = 2 and the end (6,8,0). A negative value puts the end on
// the other side of the start. A line whose ends coincide has no direction and stays as it is.
void TkvDXFLine::SetLength(double AValue)
{
  const TFPoint p0 = GetPoint();
  if (IsEqualPoints(p0, FPoint1, 1e-9)) return;
  // A length of zero also loses the direction, so later calls return at the test above until an
  // end point is set anew.
  if (std::fabs(AValue) <= 1e-9) {
    FPoint1 = p0;
    return;
  }
  const double d2 = PointDistanceSquared(p0, FPoint1);
  if (d2 <= 1e-6) {
    FPoint1 = p0;
    return;
  }
  FPoint1 = SumFPoints(p0, ScalePoint(SubtractPoint(FPoint1, p0), AValue / std::sqrt(d2)));
}

double TkvDXFLine::GetAngle() const { return GetAngleOfVector(GetPoint(), FPoint1); }

// Turns the line about its start point in the XY plane, keeping its length in plan and the end's
// Z. From (0,0,0) to (5,0,2), an angle of 90 gives the end (0,5,2). An angle that ReduceAngle
// refuses changes nothing.
void TkvDXFLine::SetAngle(double AValue)
{
  double angle = AValue;
  if (!ReduceAngle(angle)) return;
  const TFPoint p0 = GetPoint();
  const double r = PointDistanceXY(p0, FPoint1);
  // A line parallel to the Z axis has no direction in plan to turn.
  if (r <= 1e-6) return;
  const double radians = DegreesToRadians(angle);
  FPoint1.X = p0.X + r * std::cos(radians);
  FPoint1.Y = p0.Y + r * std::sin(radians);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFPoint.

KV_IMPLEMENT_CLASS(TkvDXFPoint, TkvDXFPenLine)

void TkvDXFPoint::Loaded(TkvDXFConverter* AConverter)
{
  // The base step comes first because the shape is built from the extrusion and the layer, which
  // must be settled by then.
  TkvDXFPenLine::Loaded(AConverter);
  UpdateShape(AConverter);
}

void TkvDXFPoint::UpdateShape(const TkvDXFConverter* AConverter)
{
  const double size = AConverter ? AConverter->GetPointMarkSize() : 0;
  // Written as a negated test so that a NaN size also clears the shape. A null converter gives
  // size 0 and leaves here too, so the lines below may use AConverter unchecked.
  if (!(size > 0)) {
    ClearShape();
    return;
  }
  const int parts = AConverter->GetNumberOfPartsInCircle();
  BuildShape(AConverter->GetPointDisplayMode(), size, parts > 0 ? parts : GetCirclePartsSetting());
}

int TkvDXFPoint::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  // A point inside a dimension is one of its definition points: drawn as with display mode 1 (bare). The shape
  // depends on the mode alone, so it is dropped here without touching the document's header.
  const TkvCADIterate* params = AConverter ? AConverter->GetParams() : nullptr;
  // The insert class derives from the entity root through its first bases, so an insert's address is its root's
  // (the iteration record names the insert class, which this file does not need to know).
  const auto* insert = params ? reinterpret_cast<const TkvDXFEntity*>(params->Insert) : nullptr;
  if (insert && insert->GetEntType() == ceDimension) ClearShape();
  return TkvDXFPenLine::DoIterate(AConverter, AProc, AFinishProc);
}

TFRect TkvDXFPoint::GetBox() const
{
  // The shape's box already holds the raised copies; the bare point and its thickness count only
  // when no shape is built.
  if (FShape) return FShape->Box;
  const TFPoint p = GetPoint();
  TFRect box = FRectOfPoints(p, p);
  GrowBox(box, {p.X, p.Y, p.Z + FZThick});
  return box;
}

bool TkvDXFPoint::GetBoxPoints(TFPointProc AProc, bool) const
{
  if (!AProc) return true;
  if (FShape) {
    AProc(FShape->Box.TopLeft());
    AProc(FShape->Box.BottomRight());
    return true;
  }
  const TFPoint p = GetPoint();
  AProc(p);
  // The thickness runs along the extrusion, so the offset is turned to world coordinates before it
  // is added: with extrusion (0,0,-1) and thickness 2 the second point lies 2 below the first.
  TFPoint raised{0, 0, FZThick};
  if (FExtrusion) OCSToWCS(raised, *FExtrusion);
  AProc(SumFPoints(p, raised));
  return true;
}

void TkvDXFPoint::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenLine::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFPoint*>(ASource);
  if (!source || source == this) return;
  // The source's shape is not copied, since it was built around the source's own position and
  // layer. This point has none until UpdateShape or BuildShape runs again.
  ClearShape();
  FXAxisAngle = source->FXAxisAngle;
}

void TkvDXFPoint::ReleaseReferences()
{
  TkvDXFPenLine::ReleaseReferences();
  ClearShape();
}

void TkvDXFPoint::FreeOwnedParts()
{
  TkvDXFPenLine::FreeOwnedParts();
  FShape.reset();
}

// Builds the polylines in world coordinates around the present position, so a point that is moved,
// or given another extrusion, thickness or layer, needs its shape built again.
void TkvDXFPoint::BuildShape(int32_t AMode, double ASize, int ACircleParts)
{
  int32_t m = AMode & 0xFF;
  const TkvDXFEntity* layer = GetLayer();
  // Points on this layer are drawn bare whatever the drawing's display mode is.
  if (layer && layer->GetName() == u"DEFPOINTS") m = 0;
  // A size too close to zero to draw is replaced by 1.
  const double s = std::fabs(ASize) < 1e-6 ? 1.0 : ASize;
  if (m == 0 || m == 1) {
    ClearShape();
    return;
  }
  const std::vector<std::vector<TF2DPoint>>& offsets = PointShapeOffsets(m, s, ACircleParts);
  auto shape = std::make_unique<TkvPointShape>();
  const TFPoint origin = GetPoint();
  // The flat polylines, then (with a Z thickness) a raised copy of each.
  const bool raised = std::fabs(FZThick) > 1e-6;
  shape->Groups.reserve(offsets.size() * (raised ? 2 : 1));
  // The first pass makes the flat figure and the second the raised one; without thickness the
  // break below ends the loop after the first.
  for (const double z : {0.0, FZThick}) {
    for (const std::vector<TF2DPoint>& polyline : offsets) {
      std::vector<TFPoint>& group = shape->Groups.emplace_back();
      group.reserve(polyline.size());
      for (const TF2DPoint& d : polyline) {
        TFPoint offset{d.X, d.Y, z};
        // Only the offset is turned by the extrusion; the point's own position is added as it
        // stands.
        if (FExtrusion) OCSToWCS(offset, *FExtrusion);
        const TFPoint p = SumFPoints(origin, offset);
        GrowBox(shape->Box, p);
        group.push_back(p);
      }
    }
    if (!raised) break;
  }
  // The new shape replaces the old one only when it is complete.
  FShape = std::move(shape);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFSolid.

KV_IMPLEMENT_CLASS(TkvDXFSolid, TkvDXFLine)

TkvDXFSolid::TkvDXFSolid() = default;

TkvDXFSolid::~TkvDXFSolid() = default;

void TkvDXFSolid::Loaded(TkvDXFConverter* AConverter)
{
  // Calls the storing base directly, passing over TkvDXFLine::Loaded and its default layer. The
  // face flags come from the corners, so they are worked out once the entity is read.
  TkvDXFObjectEntityColor::Loaded(AConverter);
  UpdateFaceFlags();
}

int TkvDXFSolid::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc)
{
  if (!IsVisibleInViewPort(AConverter) || !AProc) return 0;
  TkvCADIterate* params = AConverter ? AConverter->GetParams() : nullptr;
  // The corners are handed on in object coordinates. Without an extrusion these are already right,
  // and without an iteration record there is no matrix to change, so the procedure is called
  // straight away.
  if (!FExtrusion || !params) return AProc(this);
  // The iteration gets its matrix back however the procedure ends.
  struct TRestore {
    TkvCADIterate* Params;
    TFMatrix Saved;
    ~TRestore() { Params->Matrix = Saved; }
  } restore{params, params->Matrix};
  params->Matrix = MultiplyMatrix(GetExtrusionMatrix(), params->Matrix);
  return AProc(this);
}

// The box of the base corners, joined with that of the raised corners when there is a thickness.
// Raising moves all corners alike, so the count from the first call holds for the second.
// AExtruding chooses between world coordinates (true) and object coordinates (false).
TFRect TkvDXFSolid::CornerBox(bool AExtruding) const
{
  std::array<TFPoint, 4> corners;
  const int count = GetPoints(corners, false, AExtruding);
  TFRect box = BoxOfPoints(corners.data(), count);
  if (FZThick != 0) {
    GetPoints(corners, true, AExtruding);
    UnionBox(box, BoxOfPoints(corners.data(), count));
  }
  return box;
}

TFRect TkvDXFSolid::GetBox() const { return CornerBox(true); }

bool TkvDXFSolid::GetBoxPoints(TFPointProc AProc, bool AAll) const
{
  // Unlike GetBox, this reports the box in object coordinates, before the extrusion is applied.
  const TFRect box = CornerBox(false);
  if (IsInvalidBox(box)) return false;
  if (AProc) ReportBoxCorners(box, AProc, AAll);
  return true;
}

void TkvDXFSolid::SetExtrusion(const TFPoint& AValue)
{
  TkvDXFLine::SetExtrusion(AValue);
  // The kept matrix was worked out from the old extrusion; left in place, it would go on turning
  // the corners the old way.
  FMatrix.reset();
}

void TkvDXFSolid::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFLine::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFSolid*>(ASource)) {
    FPoint2 = source->FPoint2;
    FPoint3 = source->FPoint3;
  }
  // The assignment may have brought another extrusion, so the matrix is made again when next asked
  // for.
  FMatrix.reset();
}

void TkvDXFSolid::FreeOwnedParts()
{
  TkvDXFLine::FreeOwnedParts();
  FMatrix.reset();
}

TFMatrix TkvDXFSolid::GetExtrusionMatrix() const
{
  if (!FExtrusion) return IdentityMatrix;
  // Made at the first request and kept, so each change of FExtrusion must reset FMatrix.
  if (!FMatrix) FMatrix = std::make_unique<TFMatrix>(ExtrusionMatrix(*FExtrusion));
  return *FMatrix;
}

// Answers how many leading entries of APoints form the outline, from 1 to 4, after moving certain
// repeated corners to the end. All four entries stay filled, whatever the count. Corners A, B, B,
// C become A, B, C, B with count 3; four equal corners give 1.
int TkvDXFSolid::GetPoints(std::array<TFPoint, 4>& APoints, bool AThickness, bool AExtruding) const
{
  APoints = {GetPoint(), FPoint1, FPoint2, FPoint3};
  int count = 4;
  auto same = [&](int A, int B) { return IsEqualPoints(APoints[A], APoints[B], 1e-9); };
  if (same(1, 2)) {
    std::swap(APoints[2], APoints[3]);
    --count;
  }
  // The repeated corner is already last here, so no swap is needed: A, B, C, A simply counts 3.
  if (same(0, 3)) --count;
  if (same(0, 2)) {
    std::swap(APoints[2], APoints[3]);
    --count;
  }
  // A triangle as files store it repeats its third corner as the fourth.
  if (count == 4 && same(2, 3)) --count;
  // The raise comes before the extrusion matrix, so that the thickness follows the extrusion
  // direction and not the world's Z axis.
  if (AThickness && FZThick != 0)
    for (TFPoint& p : APoints) p.Z += FZThick;
  if (AExtruding && FExtrusion) {
    const TFMatrix m = GetExtrusionMatrix();
    for (TFPoint& p : APoints) p = TransformVector(p, m);
  }
  return count;
}

// Splits the outline into the triangles 0-1-2 and 0-2-3 and marks each as degenerate or facing
// down, in object coordinates. For (0,0), (1,0), (1,1), (0,1) both normals have Z = 1 and no bit
// is set. A triangle whose third corner is repeated as the fourth gives a zero second normal, so
// its second face is marked degenerate.
void TkvDXFSolid::UpdateFaceFlags()
{
  std::array<TFPoint, 4> c;
  GetPoints(c, false, false);
  const TFPoint e1 = SubtractPoint(c[1], c[0]);
  const TFPoint e2 = SubtractPoint(c[2], c[0]);
  const TFPoint e3 = SubtractPoint(c[3], c[0]);
  const TFPoint normals[2] = {CrossProduct(e1, e2), CrossProduct(e2, e3)};
  const uint8_t downBits[2] = {SolidFlagFirstFacesDown, SolidFlagSecondFacesDown};
  const uint8_t degenerateBits[2] = {SolidFlagFirstDegenerate, SolidFlagSecondDegenerate};
  // Only the face bits are worked out anew; the other internal flags are kept.
  uint8_t flags = FInternalFlags & static_cast<uint8_t>(~SolidFaceFlags);
  for (int i = 0; i < 2; ++i) {
    if (VectorLength(normals[i]) <= 1e-9)
      flags |= degenerateBits[i];
    else if (normals[i].Z < 0)
      flags |= downBits[i];
  }
  FInternalFlags = flags;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFTrace, TkvDXF3dFace, TkvSTL3dFace.

KV_IMPLEMENT_CLASS(TkvDXFTrace, TkvDXFSolid)
KV_IMPLEMENT_CLASS(TkvDXF3dFace, TkvDXFSolid)
KV_IMPLEMENT_CLASS(TkvSTL3dFace, TkvDXF3dFace)

void TkvDXF3dFace::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFSolid::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXF3dFace*>(ASource)) FFlags = source->FFlags;
}

void TkvSTL3dFace::UpdateFaceFlags()
{
  TkvDXF3dFace::UpdateFaceFlags();
  // Must follow the base step, which may set this bit. The second triangle's bits and the
  // degenerate bits stay as found.
  FInternalFlags &= static_cast<uint8_t>(~SolidFlagFirstFacesDown);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFVertex.

KV_IMPLEMENT_CLASS(TkvDXFVertex, TkvDXFEntity)

TkvDXFVertex::TkvDXFVertex() = default;

TkvDXFVertex::~TkvDXFVertex() = default;

// Makes the block of rarely used values on first use. Code that only reads should test FExtras
// instead, or plain vertices would each gain a block.
TkvDXFVertex::TExtras& TkvDXFVertex::Extras()
{
  if (!FExtras) FExtras = std::make_unique<TExtras>();
  return *FExtras;
}

TFRect TkvDXFVertex::GetBox() const { return FRectOfPoints(FPoint, FPoint); }

TkvColorCAD TkvDXFVertex::GetColorCAD() const
{
  return FExtras && FExtras->Color ? *FExtras->Color : TkvDXFEntity::GetColorCAD();
}

void TkvDXFVertex::SetColorCAD(const TkvColorCAD& AValue)
{
  // The plain by-layer colour is not worth a block of extras. Where a block exists the value is
  // stored all the same, so that it replaces an earlier colour.
  const bool byLayer = AValue.Active == acIndexColor && AValue.Color == 256 && AValue.AlbumString.empty();
  if (byLayer && !FExtras) return;
  Extras().Color = AValue;
}

void TkvDXFVertex::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFEntity::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFVertex*>(ASource);
  if (!source || source == this) return;
  FPoint = source->FPoint;
  FFlags = source->FFlags;
  // The values are copied into this vertex's own block, so the two vertices share nothing; a
  // source without extras removes those held here.
  if (source->FExtras)
    Extras() = *source->FExtras;
  else
    FExtras.reset();
}

void TkvDXFVertex::FreeOwnedParts()
{
  TkvDXFEntity::FreeOwnedParts();
  // Only the face indexes go; colour, bulge and widths stay in the block.
  if (FExtras) FExtras->PolyFaceIndexes.reset();
}

// A 3D vertex ignores the call. A value of 0 makes no extras on a plain vertex, but is written
// where they exist, so a bulge of 1 can be set back to 0. The width and tangent setters below
// follow the same rule.
void TkvDXFVertex::SetBulge(double AValue)
{
  if (!GetIs3DVertex() && (DiffersFromDefault(AValue, 0) || FExtras)) Extras().Bulge = AValue;
}

void TkvDXFVertex::SetStartWidth(double AValue)
{
  if (!GetIs3DVertex() && (DiffersFromDefault(AValue, 0) || FExtras)) Extras().StartWidth = AValue;
}

void TkvDXFVertex::SetEndWidth(double AValue)
{
  if (!GetIs3DVertex() && (DiffersFromDefault(AValue, 0) || FExtras)) Extras().EndWidth = AValue;
}

void TkvDXFVertex::SetTangent(double AValue)
{
  if (!GetIs3DVertex() && (DiffersFromDefault(AValue, 0) || FExtras)) Extras().Tangent = AValue;
}

void TkvDXFVertex::SetIs3DVertex(bool AValue)
{
  if (AValue) {
    FFlags |= VertexFlag3D;
    // The setters refuse 3D vertices, so values left here could not be cleared afterwards. Colour
    // and face indexes are kept, and turning the flag off again does not bring the old values
    // back.
    if (FExtras) {
      FExtras->Bulge = 0;
      FExtras->StartWidth = 0;
      FExtras->EndWidth = 0;
      FExtras->Tangent = 0;
    }
  } else {
    FFlags &= ~VertexFlag3D;
  }
}

int32_t TkvDXFVertex::GetPolyFaceIndex(int AIndex) const
{
  // Positions count from 1 to 4; a position outside them, or a vertex without indexes, gives -1.
  if (!HasPolyFaceIndexes() || AIndex < 1 || AIndex > 4) return -1;
  return (*FExtras->PolyFaceIndexes)[AIndex - 1];
}

void TkvDXFVertex::SetPolyFaceIndex(int AIndex, int32_t AValue)
{
  // The range is tested first, so a wrong position does not create extras. The first valid call
  // creates all four indexes together.
  if (AIndex < 1 || AIndex > 4) return;
  TExtras& extras = Extras();
  if (!extras.PolyFaceIndexes) extras.PolyFaceIndexes.emplace();
  (*extras.PolyFaceIndexes)[AIndex - 1] = AValue;
}
