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
  // The hatch's copy; from another multi-polygon also the offset and the fill colour.
  void AssignEntity(const TkvDXFEntity* ASource) override;

private:
  TF2DPoint FOffset{};
  TkvColorCAD FFillColor;
};
