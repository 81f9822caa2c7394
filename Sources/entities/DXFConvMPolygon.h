// TkvCADMPolygon: the MPOLYGON entity, a hatch with an offset in its plane and a fill colour of its own.
//
// The offset is applied first: the entity's matrix is the translation by (offset X, offset Y, 0) followed by the
// curve polygon's plane matrix (elevation and extrusion), so a multi-polygon always has a matrix of its own. Solid fill
// is bit 0 of the entity's flag word; a new multi-polygon is solid, and a solid one builds its boundary without the
// paths of type 32 and more that lack the outermost bit (DXFConvBoundaryData.h). The fill colour starts as the
// entity's own colour.
#pragma once

#include "entities/DXFConvHatch.h"

class TkvCADMPolygon : public TkvCADHatch {
public:
  KV_DECLARE_CLASS()

  TkvCADMPolygon();

  // Bit 0 of the flag word.
  bool GetSolidFill() const override { return (FFlag & 1) != 0; }
  void SetSolidFill(bool AValue) override;
  TkvColorCAD GetFillColor() const override { return FFillColor; }
  void SetFillColor(const TkvColorCAD& AValue) override { FFillColor = AValue; }
  // (X, Y, 0); setting keeps X and Y.
  TFPoint GetOffset() const override { return {FOffset.X, FOffset.Y, 0}; }
  void SetOffset(const TFPoint& AValue) override { FOffset = {AValue.X, AValue.Y}; }
  // Always: the offset is a matrix of its own.
  bool HasOwnMatrix() const override { return true; }
  // The translation by the offset, then the curve polygon's matrix.
  void UpdateMatrix() override;
  TkvCADEntities GetEntType() const override { return ceMPolygon; }
  // The size of a pixel the fill was computed for (47); 0 where the file gave none.
  double GetPixelSize() const { return FPixelSize; }
  void SetPixelSize(double AValue) { FPixelSize = AValue; }
  // The number of gradient colours the record gave (453), 0 to 2 (the two it keeps); -1 where it gave no gradient
  // data (none of the groups 450 to 470).
  int GetGradientColorCount() const { return FGradientColorCount; }
  void SetGradientColorCount(int AValue) { FGradientColorCount = AValue < -1 ? -1 : AValue > 2 ? 2 : AValue; }
  // Whether its boundary is an annotated one (73): a switch the file gives, kept for the writers.
  bool GetAnnotatedBoundary() const { return FAnnotatedBoundary; }
  void SetAnnotatedBoundary(bool AValue) { FAnnotatedBoundary = AValue; }
  // Whether it is a gradient or its record gave gradient data: what a version without them loses.
  bool HasGradientData() const { return FType != gtNone || FGradientColorCount >= 0; }
  // The hatch's copy; from another multi-polygon also the offset, the fill colour, the pixel size, the count of
  // gradient colours and the annotated boundary switch.
  void AssignEntity(const TkvDXFEntity* ASource) override;

private:
  TF2DPoint FOffset{};
  TkvColorCAD FFillColor;
  double FPixelSize = 0;
  int FGradientColorCount = -1;
  bool FAnnotatedBoundary = false;
};
