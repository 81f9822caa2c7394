// The SVG element in the drawing model: `TkvSVGContainer`, a block reference that owns its own block and carries the
// presentation properties of its element. Every property an element does not give itself is taken from its parent
// container, up to the root. The element's geometry is built into the own block as plain entities (polylines,
// circles, ellipses, fills) when the container runs its after-load step, so renderers and writers see only inserts
// and ordinary entities.
#pragma once

#include <memory>
#include <vector>

#include "document/DXFConvInserts.h"
#include "formats/SVGProperties.h"

class TkvDXFLineType;

// The entity class of every SVG object: the SVG kind in the high byte, the SVG group in the low byte.
inline TkvEntClass SvgEntClass(TsvgEntity AKind) { return TkvEntClass{gtSVG, {static_cast<uint8_t>(AKind)}}; }

class TkvSVGContainer : public TkvDXFInsert {
public:
  KV_DECLARE_CLASS()

  // Line weight by block, colour by block, its own block (flags 1), and a property set from GetPropertiesKind with
  // stroke and fill "not given" (seen only where no ancestor gives them).
  TkvSVGContainer();

  // --- Properties resolved through the parents ---------------------------------------------------------------------
  uint8_t Display() const;
  uint8_t EntVis() const;
  TkvFillColor FillColor() const;
  float FillOpacity() const;
  uint8_t FillRule() const;
  UnicodeString FontName() const;
  float FontSize() const;
  uint8_t FontStretch() const;
  TmvFontStyles FontStyles() const;
  uint8_t FontVariant() const;
  float FontWeight() const;
  float Opacity() const;
  uint32_t StrokeColor() const;
  TkvDXFLineType* StrokeDashArray() const;
  float StrokeDashOffset() const;
  uint8_t StrokeLineCap() const;
  uint8_t StrokeLineJoin() const;
  float StrokeMiterlimit() const;
  float StrokeOpacity() const;
  double StrokeWidth() const;
  uint8_t TextAnchor() const;
  uint8_t TextDecoration() const;
  uint8_t VectorEffect() const;

  // Each setter marks the property as given here (as far as the property set holds it), then stores the value.
  void SetDisplay(uint8_t AValue);
  void SetEntVis(uint8_t AValue);
  void SetFillColor(const TkvFillColor& AValue);
  void SetFillOpacity(float AValue);
  void SetFillRule(uint8_t AValue);
  void SetFontName(const UnicodeString& AValue);
  void SetFontSize(float AValue);
  void SetFontStretch(uint8_t AValue);
  void SetFontStyles(TmvFontStyles AValue);
  void SetFontVariant(uint8_t AValue);
  void SetFontWeight(float AValue);
  void SetOpacity(float AValue);
  void SetStrokeColor(uint32_t AValue);
  void SetStrokeDashArray(TkvDXFLineType* AValue);
  void SetStrokeDashOffset(float AValue);
  void SetStrokeLineCap(uint8_t AValue);
  void SetStrokeLineJoin(uint8_t AValue);
  void SetStrokeMiterlimit(float AValue);
  void SetStrokeOpacity(float AValue);
  void SetStrokeWidth(double AValue);
  void SetTextAnchor(uint8_t AValue);
  void SetTextDecoration(uint8_t AValue);
  void SetVectorEffect(uint8_t AValue);

  // --- Unresolved parts ----------------------------------------------------------------------------------------------
  TkvSVGContainer* Owner() const { return FContainer; }
  void SetOwner(TkvSVGContainer* AValue) { FContainer = AValue; }
  const UnicodeString& ID() const { return FID; }
  void SetID(const UnicodeString& AValue) { FID = AValue; }
  bool IsLoaded() const { return (FFlags & 1) != 0; }
  TsvgPropertiesBase& Properties() const { return *FProperties; }
  // The stored transform, identity when none.
  TFMatrix TransformMatrix() const;
  // The identity (compared byte for byte) removes the stored transform; anything else is stored.
  void SetTransformMatrix(const TFMatrix& AValue);
  bool HasTransformMatrix() const { return FTMatrix != nullptr; }
  UnicodeString BlockName() const;
  TsvgEntity SVGType() const { return GetSVGType(); }

  // Copies the source's resolved fill, font and stroke properties through the setters.
  void CopyProps(const TkvSVGContainer& ASource);
  // False for hidden or collapsed elements and for display none.
  bool IsShown() const;

  // --- Stroke and fill -------------------------------------------------------------------------------------------------
  // Colour, layer, line weight (user units), dash line type and visibility of one entity the element produced.
  void ApplyStroke(TkvDXFEntity& AEntity) const;
  // ApplyStroke, Loads, the fill; then the outline itself unless the stroke is none or of width 0.
  void AddStrokedEntity(TObjectPtr<TkvDXFEntity> AEntity);
  // The same over several outlines sharing one fill (put first in the block).
  void AddStrokedEntities(std::vector<TObjectPtr<TkvDXFEntity>>& AEntities);
  // Takes the container's layer and AColor, runs Loads and appends (APosition -1) or inserts the entity.
  void AddFillEntity(TObjectPtr<TkvDXFEntity> AEntity, uint32_t AColor, int APosition);
  // Appends an entity to the own block (marking it not loaded); the block takes it. False when refused.
  bool AddToBlock(TObjectPtr<TkvDXFEntity> AEntity, int APosition = -1);

  // --- Entity interface ------------------------------------------------------------------------------------------------
  TkvEntClass GetEntClass() const override { return SvgEntClass(GetSVGType()); }
  bool BeginExtDataBlock(TkvCADExtendedData& AData) override;
  void EndExtDataBlock(TkvCADExtendedData& AData) override;
  bool GetExtData(TkvCADExtendedData& AData) const override;
  void SetExtData(const TkvCADExtendedData& AData) override;
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  void Loaded(TkvDXFConverter* AConverter) override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Accepts SVG containers only: the child goes to the own block and takes this container as its parent.
  int AddEntity(TkvDXFEntity* AEntity) override;
  void ResetMatrix() override;
  // A container keeps its own block; only letting it go (nil) is done.
  void AssignBlockRecord(TkvDXFEntity* ARecord) override;

  // --- Slots of the SVG classes ----------------------------------------------------------------------------------------
  virtual void MakeFill(TkvDXFEntity& AEntity);
  virtual void MakeFillForList(const std::vector<TObjectPtr<TkvDXFEntity>>& AEntities);
  virtual void ClearGeometry() {}
  virtual void BuildGeometry() {}
  virtual void WriteSVGData(TkvCADExtendedData& AData) const;
  virtual int GetPropertiesKind() const { return 3; }
  virtual TsvgEntity GetSVGType() const { return svgContainer; }
  virtual TFMatrix GetInsertTransform() const { return TransformMatrix(); }
  // One item the common keys do not cover (key, data, index of the value item); nothing here.
  virtual void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex);

protected:
  // Empties the own block (freeing its entities) and marks it not loaded.
  void ClearOwnBlock();
  // Marks the own block not loaded so that entities can be added.
  void UnloadBlock();
  // Gives the own block its "*IB-n" name when it has none and files it in BLOCKS.
  void NameOwnBlock(TkvDXFConverter& AConverter);
  // Rebuilds the insert's matrix and box from GetInsertTransform.
  void ApplyInsertTransform();

  // The property set of kind AKind replaces the one made by the base constructor (descendants call it in theirs).
  void UseProperties(int AKind);

private:
  // The container whose own set answers AMask: this one when it has no parent or gives the property.
  const TkvSVGContainer& Source(TkvPropertiesMask AMask) const;

  TkvSVGContainer* FContainer = nullptr;
  uint8_t FFlags = 0;
  UnicodeString FID;
  std::unique_ptr<TsvgPropertiesBase> FProperties;
  std::unique_ptr<TFMatrix> FTMatrix;
};

// Extended-data helpers of the SVG classes: a key item, and values read whatever numeric kind a reader gave them.
void SvgExtKey(TkvCADExtendedData& AData, int AKey);
int64_t SvgExtInt(const TkvCADExtendedData& AData, int AIndex);
double SvgExtFloat(const TkvCADExtendedData& AData, int AIndex);
TF2DPoint SvgExtPoint2D(const TkvCADExtendedData& AData, int AIndex);
TFPoint SvgExtPoint(const TkvCADExtendedData& AData, int AIndex);

// The colour as an entity colour of the drawing; the special SVG codes give "by block".
TkvColorCAD SvgColorToColorCAD(uint32_t AColor);
