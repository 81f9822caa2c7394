// The WIPEOUT entity: clip boundary, placement vectors and the boundary points.
#include "entities/DXFConvWipeout.h"

#include <cmath>

#include "foundation/kvFunctionGeometry.h"
#include "platform/List.h"

// Turns a clip boundary given in pixels into points of the drawing. The insertion point, the U and
// V vectors of one pixel and the size in pixels form one placement, which the size and corner
// methods share with PixelToDrawing. CalcPolyPoints fills the inherited point list from the clip
// points and that placement; the setters here do not call it, so it has to run again after a
// change.
KV_IMPLEMENT_CLASS(TkvCADWipeout, TkvCADBasePolyline)

TkvCADWipeout::TkvCADWipeout() { FFlags = ImageFlagShow | ImageFlagShowUnaligned | ImageFlagUseClipping; }

TkvCADWipeout::~TkvCADWipeout() = default;

TF2DPoint TkvCADWipeout::GetClipPoint(int AIndex) const
{
  if (AIndex < 0 || AIndex >= ClipPointsCount()) plat::ListIndexError(AIndex);
  return FClipPoints[static_cast<size_t>(AIndex)];
}

void TkvCADWipeout::SetClipPoint(int AIndex, const TF2DPoint& AValue)
{
  if (AIndex < 0 || AIndex >= ClipPointsCount()) plat::ListIndexError(AIndex);
  FClipPoints[static_cast<size_t>(AIndex)] = AValue;
}

void TkvCADWipeout::AddPoint(double X, double Y) { FClipPoints.push_back({X, Y}); }

// The length of U in X and Y times the pixel count: U (0.3, 0.4) and 10 pixels give 5.
double TkvCADWipeout::GetWidth() const { return std::hypot(FUVector.X, FUVector.Y) * FSize.X; }

double TkvCADWipeout::GetHeight() const { return std::hypot(FVVector.X, FVVector.Y) * FSize.Y; }

namespace {

// U and V scaled in X and Y by |ATarget / ACurrent|, unless that factor is 0 or no finite number.
void ScaleWipeoutVectors(TFPoint& U, TFPoint& V, double ATarget, double ACurrent)
{
  // A current size of 0 gives infinity or NaN here, and the test below then leaves the vectors as
  // they are. The sign of the target is dropped.
  const double factor = std::fabs(ATarget / ACurrent);
  if (factor == 0 || !std::isfinite(factor)) return;
  U.X *= factor;
  U.Y *= factor;
  V.X *= factor;
  V.Y *= factor;
}

}  // namespace

// Both vectors are scaled, which keeps the proportions: going from width 5 to 10 also doubles the
// height. When width and height are both set, the later call decides the size.
void TkvCADWipeout::SetWidth(double AValue) { ScaleWipeoutVectors(FUVector, FVVector, AValue, GetWidth()); }

void TkvCADWipeout::SetHeight(double AValue) { ScaleWipeoutVectors(FUVector, FVVector, AValue, GetHeight()); }

TFPoint TkvCADWipeout::GetPoint1() const { return SumFPoints(FPoint, ScalePoint(FUVector, FSize.X)); }

TFPoint TkvCADWipeout::GetPoint2() const { return SumFPoints(FPoint, ScalePoint(FVVector, FSize.Y)); }

TFPoint TkvCADWipeout::GetPoint3() const
{
  return SumFPoints(SumFPoints(FPoint, ScalePoint(FUVector, FSize.X)), ScalePoint(FVVector, FSize.Y));
}

TFPoint TkvCADWipeout::PixelToDrawing(const TF2DPoint& APixel) const
{
  // Whole pixel coordinates mean pixel centres, and rows count down from the far end of V. With
  // size 10 x 8, pixel (0, 0) lies at 0.5 U + 7.5 V, and (-0.5, -0.5) falls exactly on GetPoint2.
  return SumFPoints(SumFPoints(FPoint, ScalePoint(FUVector, APixel.X + 0.5)),
                    ScalePoint(FVVector, FSize.Y - 0.5 - APixel.Y));
}

void TkvCADWipeout::CalcPolyPoints()
{
  FPolyPoints.Clear();
  if (FClippingBoundaryType != ClippingBoundaryRectangular) {
    for (const TF2DPoint& p : FClipPoints) FPolyPoints.Add(PixelToDrawing(p));
    return;
  }
  // A rectangle needs two opposite corners; with fewer the point list stays empty.
  if (FClipPoints.size() < 2) return;
  const TF2DPoint a = FClipPoints[0], b = FClipPoints[1];
  // The corners go round the rectangle in order, so that neighbours share an edge: (0, 0) and (4,
  // 3) give (0, 0), (4, 0), (4, 3), (0, 3).
  for (const TF2DPoint& corner : {a, TF2DPoint{b.X, a.Y}, b, TF2DPoint{a.X, b.Y}})
    FPolyPoints.Add(PixelToDrawing(corner));
}

void TkvCADWipeout::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADBasePolyline::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvCADWipeout*>(ASource);
  if (!source || source == this) return;
  FClipPoints = source->FClipPoints;
  FClippingBoundaryType = source->FClippingBoundaryType;
  FUseClipping = source->FUseClipping;
  FBrightness = source->FBrightness;
  FContrast = source->FContrast;
  FFade = source->FFade;
  FClipInverted = source->FClipInverted;
  FUVector = source->FUVector;
  FVVector = source->FVVector;
  FSize = source->FSize;
}

void TkvCADWipeout::ReleaseReferences()
{
  TkvCADBasePolyline::ReleaseReferences();
  FClipPoints.clear();
}

void TkvCADWipeout::FreeOwnedParts()
{
  TkvCADBasePolyline::FreeOwnedParts();
  FClipPoints.clear();
  // Clearing alone keeps the capacity; this asks for the memory to be given back too.
  FClipPoints.shrink_to_fit();
}
