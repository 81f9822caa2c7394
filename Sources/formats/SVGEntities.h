// The SVG entities of the drawing model: groups (with clip points, view box and fit-to-size), links and uses that draw
// copies of other entities, and the shapes (points, polylines and polygons, circles, lines, rectangles with rounded
// corners, ellipses). Each keeps its element's own data and builds plain drawing entities into its block.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "formats/SVGContainer.h"
#include "platform/gfx/Graphic.h"

// A leaf element: it holds no SVG children and clears its block before each rebuild. Only what it built is cleared
// (plain geometry, a use's copies): a block that holds other inserts, or the entity itself (the block of an insert
// read from a file may), is left as it is, and the entity builds into a new block of its own.
class TkvSVGEntity : public TkvSVGContainer {
public:
  KV_DECLARE_CLASS()
  int AddEntity(TkvDXFEntity*) override { return -1; }
  void ClearGeometry() override;
  TsvgEntity GetSVGType() const override { return svgEntity; }
};

class TkvSVGGroup : public TkvSVGContainer {
public:
  KV_DECLARE_CLASS()
  using TClipList = std::vector<TF2DPoint>;

  TsvgEntity GetSVGType() const override { return svgGroup; }
  void BuildGeometry() override;
  TFMatrix GetInsertTransform() const override;
  TFRect GetBox() const override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  // The clip outline: one list, or several lists whose overlaps cancel out (even-odd).
  void CreateClipPoints(bool APolyPoints);
  void AddClipPoint(const TF2DPoint& APoint);
  void ClearClipPoints();
  void SetClipLists(const std::vector<TClipList>& ALists);
  const std::vector<TClipList>& ClipLists() const { return FClipLists; }
  bool ClipPolyPoints() const { return (FClipPointsFlag & 1) != 0; }
  const std::optional<TFRect>& ClipBox() const { return FClipBox; }

  const std::optional<TkvViewBox>& ViewBox() const { return FViewBox; }
  // A box with a width or height not above 0 removes the view box.
  void SetViewBox(const std::optional<TkvViewBox>& AValue);
  // A symbol is not drawn where it stands, only through uses (its copies are drawn); not copied.
  bool Hidden() const { return FHidden; }
  void SetHidden(bool AValue) { FHidden = AValue; }

private:
  bool FHidden = false;
  std::optional<TFRect> FClipBox;
  std::vector<TClipList> FClipLists;
  uint8_t FClipPointsFlag = 0;
  std::optional<TkvViewBox> FViewBox;
};

// The outermost and inner "svg" elements: a group fitted to a given position and size.
class TkvSVGGroupDim : public TkvSVGGroup {
public:
  KV_DECLARE_CLASS()
  TsvgEntity GetSVGType() const override { return svgGroupDim; }
  TFMatrix GetInsertTransform() const override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  TF2DPoint Point1() const { return FPoint1.value_or(TF2DPoint{}); }
  TF2DPoint Size() const { return FSize.value_or(TF2DPoint{}); }
  bool HasSize() const { return FSize.has_value(); }
  // A point of (0, 0) is not stored.
  void SetPoint1(const TF2DPoint& AValue);
  void SetSize(const TF2DPoint& AValue);

private:
  std::optional<TF2DPoint> FPoint1, FSize;
};

class TkvSVGLink : public TkvSVGEntity {
public:
  KV_DECLARE_CLASS()
  TsvgEntity GetSVGType() const override { return svgLink; }
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  virtual TClass GetTargetClass() const { return TkvSVGContainer::StaticClass(); }
  TkvSVGContainer* Eref() const { return FEref; }
  void SetEref(TkvSVGContainer* AValue) { FEref = AValue; }
  const UnicodeString& Href() const { return FHref; }
  // Also forgets the target.
  void SetHref(const UnicodeString& AValue);
  // Looks the target up in the definitions block "*DEFS", then in each layout's block.
  bool FindEref(TkvDXFConverter* AConverter);

private:
  TkvSVGContainer* FEref = nullptr;
  UnicodeString FHref;
};

class TkvSVGUse : public TkvSVGLink {
public:
  KV_DECLARE_CLASS()
  TkvSVGUse() { UseProperties(1); }
  int GetPropertiesKind() const override { return 1; }
  TsvgEntity GetSVGType() const override { return svgUse; }
  void BuildGeometry() override;
  TFMatrix GetInsertTransform() const override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  TF2DPoint Point1() const { return FPoint1; }
  void SetPoint1(const TF2DPoint& AValue) { FPoint1 = AValue; }
  TF2DPoint Size() const { return FSize; }
  void SetSize(const TF2DPoint& AValue) { FSize = AValue; }

  // How deep uses and groups may copy one another; a deeper copy, or a use that reaches one of its own ancestors,
  // draws nothing.
  static constexpr int MaxCopyDepth = 64;
  // How deep copies may stand below the root (groups, uses and copies counted): copying recurses once per level.
  static constexpr int MaxChainDepth = 512;

private:
  TF2DPoint FPoint1{}, FSize{};
};

class TkvSVGPoint : public TkvSVGEntity {
public:
  KV_DECLARE_CLASS()
  TkvSVGPoint() { UseProperties(1); }
  int GetPropertiesKind() const override { return 1; }
  TsvgEntity GetSVGType() const override { return svgPoint; }
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  TF2DPoint Point1() const { return FPoint1; }
  void SetPoint1(const TF2DPoint& AValue) { FPoint1 = AValue; }

private:
  TF2DPoint FPoint1{};
};

class TkvSVGPoly : public TkvSVGEntity {
public:
  KV_DECLARE_CLASS()
  TsvgEntity GetSVGType() const override { return svgPolyline; }
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  const std::vector<TF2DPoint>& Points() const { return FPoints; }
  void AddPoint(const TF2DPoint& APoint) { FPoints.push_back(APoint); }
  void ClearPoints() { FPoints.clear(); }
  bool Closed() const { return (FSVGFlags & 1) != 0; }
  void SetClosed(bool AValue) { FSVGFlags = static_cast<uint8_t>(AValue ? FSVGFlags | 1 : FSVGFlags & ~1); }

private:
  std::vector<TF2DPoint> FPoints;
  uint8_t FSVGFlags = 0;
};

class TkvSVGCircle : public TkvSVGPoint {
public:
  KV_DECLARE_CLASS()
  TsvgEntity GetSVGType() const override { return svgCircle; }
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  virtual double Radius() const { return FRadius; }
  virtual void SetRadius(double AValue) { FRadius = AValue; }

protected:
  double FRadius = 0;
};

class TkvSVGLine : public TkvSVGPoint {
public:
  KV_DECLARE_CLASS()
  TsvgEntity GetSVGType() const override { return svgLine; }
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  TF2DPoint Point2() const { return FPoint2; }
  void SetPoint2(const TF2DPoint& AValue) { FPoint2 = AValue; }

private:
  TF2DPoint FPoint2{};
};

class TkvSVGRect : public TkvSVGPoint {
public:
  KV_DECLARE_CLASS()
  TsvgEntity GetSVGType() const override { return svgRect; }
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  TF2DPoint Size() const { return FSize; }
  void SetSize(const TF2DPoint& AValue) { FSize = AValue; }
  // 0 when absent; setting 0 removes the radius.
  double RX() const { return FRX.value_or(0); }
  double RY() const { return FRY.value_or(0); }
  void SetRX(double AValue);
  void SetRY(double AValue);

private:
  TF2DPoint FSize{};
  std::optional<double> FRX, FRY;
};

class TkvSVGEllipse : public TkvSVGCircle {
public:
  KV_DECLARE_CLASS()
  TsvgEntity GetSVGType() const override { return svgEllipse; }
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  // The radii are RX and RY; the circle's radius answers 0 and ignores writes.
  double Radius() const override { return 0; }
  void SetRadius(double) override {}
  double RX() const { return FRadius; }
  void SetRX(double AValue) { FRadius = AValue; }
  double RY() const { return FRY; }
  void SetRY(double AValue) { FRY = AValue; }

private:
  double FRY = 0;
};

// An image: a picture over the rectangle (drawn as its rectangle while it has none). The picture is not stored in
// extended data.
class TkvSVGImageEnt : public TkvSVGRect {
public:
  KV_DECLARE_CLASS()
  // Stroke colour 0 until given.
  TkvSVGImageEnt();
  TsvgEntity GetSVGType() const override { return svgImage; }
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;

  // The picture's graphic; nil when none.
  const gfx::Graphic* Img() const { return FPicture.get(); }
  // A copy of the graphic becomes the picture; nil removes it.
  void SetImage(const gfx::Graphic* AGraphic);
  // The picture becomes a plain bitmap, and so do the images built from it; on a failure the picture is emptied.
  void ConvertToBitmap();

private:
  std::unique_ptr<gfx::Graphic> FPicture;
};

// The SVG object with that id in a block: a group or leaf of that id; other groups are searched inside, depth first.
TkvSVGContainer* SvgFindEntity(const TkvDXFEntity* ABlock, const UnicodeString& AID);

// The bulge of a rounded-rectangle corner: a circular arc of radius ARadius over a chord of half length AHalfChord;
// 0 (straight) when the half chord is not above 1e-6 or not below the radius less 1e-6.
double SvgCornerBulge(double ARadius, double AHalfChord);

// Registers the SVG entity classes with the entity-creator registry under "SVG" (by their SVG kind).
void RegisterSVGEntityCreators();
