// The MPOLYGON entity.
#include "entities/DXFConvMPolygon.h"

#include "foundation/kvFunctionGeometry.h"

// Adds to the hatch a plane offset, a fill colour of its own and a few values kept from the
// record. Setting the offset only stores it, so UpdateMatrix must run before the matrix shows it.
KV_IMPLEMENT_CLASS(TkvCADMPolygon, TkvCADHatch)

TkvCADMPolygon::TkvCADMPolygon()
{
  SetSolidFill(true);
  FFillColor = GetColorCAD();
}

void TkvCADMPolygon::SetSolidFill(bool AValue) { FFlag = AValue ? (FFlag | 1) : (FFlag & ~1); }

void TkvCADMPolygon::UpdateMatrix()
{
  TkvCADHatch::UpdateMatrix();
  FMatrix = MultiplyMatrix(TranslationMatrixXYZ(FOffset.X, FOffset.Y, 0), FMatrix);
}

void TkvCADMPolygon::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADHatch::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvCADMPolygon*>(ASource);
  // A source that is no multi-polygon leaves the fields below untouched.
  if (!source || source == this) return;
  FOffset = source->FOffset;
  FFillColor = source->FFillColor;
  FPixelSize = source->FPixelSize;
  FGradientColorCount = source->FGradientColorCount;
  FAnnotatedBoundary = source->FAnnotatedBoundary;
}

