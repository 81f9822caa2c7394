// The filled areas: TkvCADPolyPolygon < TkvCADGradientPolygon < TkvCADCurvePolygon < TkvCADHatch.
//
// Every filled area keeps its outline as closed boundary polylines of 2D points in its own plane, with their box.
// The poly-polygon fixes the after-load sequence that every descendant runs, changing only its virtual steps:
//   1. UpdateMatrix; 2. the layer "0" when the entity has none; 3. the line-type step (BYLAYER when none is set);
//   4. BuildBoundaries; 5. CloseBoundaries; 6. the box of all boundary points (Z 0); 7. when there was any point,
//   the box is normalised and BuildPatternLines runs.
// The gradient polygon adds a two-colour gradient; the curve polygon gives its outline as boundary paths of 2D
// edges (DXFConvBoundary.h, DXFConvBoundaryData.h) in a plane placed by an elevation and an extrusion; the hatch
// adds a pattern (DXFConvHatchPattern.h) cut into the segments the renderer draws (ParsedLines). The multi-polygon
// and the fill entity derive from these classes.
//
// Ownership: a filled area owns its boundary polylines; a curve polygon owns its boundary data, a hatch its pattern
// data and its parsed lines. InsertEntity adopts a complete boundary data (or, for a hatch, pattern data) object in
// place of the one held, which it frees. The layer and line type are shared and held through the storing bases.
//
// Start-up: RegisterHatchClasses registers the edge, path and filled-area classes in the class registry (after the
// document's), so that the XML form creates them by element name.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/DXFConvPenBases.h"
#include "entities/DXFConvBoundaryData.h"
#include "entities/DXFConvHatchPattern.h"

// The fill colours of a new gradient polygon.
constexpr TColor GradientDefaultColor0 = 0x00FF0000;  // RGB (0, 0, 255)
constexpr TColor GradientDefaultColor1 = 0x00FFFFFF;  // RGB (255, 255, 255)

class TkvCADPolyPolygon : public TkvDXFObjectEntityLineType {
public:
  KV_DECLARE_CLASS()
  // The pen entity's attributes, then "HatchName" and "SolidFill"; reading takes "SolidFill" through SetSolidFill.
  KV_DECLARE_XML_PROPERTIES()

  TkvCADPolyPolygon();
  ~TkvCADPolyPolygon() override;

  // The boundary polylines (places may be nil); the box covers them after load.
  const TkvBoundaryPolylines& Boundaries() const { return FBoundaryPolylines; }
  TkvBoundaryPolylines& Boundaries() { return FBoundaryPolylines; }
  // The box of the boundary points in the entity's plane.
  const TFRect& PlaneBox() const { return FBox; }

  // --- Steps the descendants fill in -----------------------------------------------------------------------------
  // Turn or scale the pattern's families without changing the stored angle or scale; false when nothing changed.
  virtual bool ApplyPatternRotation(double AAngle);
  virtual bool ApplyPatternScale(double AScale);
  virtual void UpdateMatrix();
  virtual void ClearBoundaryData();
  // Appends its first point to every non-empty polyline whose last point differs from it (1e-9 per coordinate).
  virtual void CloseBoundaries();
  // The box reported for ABox: ABox itself here.
  virtual TFRect CalcBox(TkvDXFConverter* AConverter, const TFRect& ABox) const;
  // "SOLID" here.
  virtual UnicodeString GetHatchName() const;
  // True here.
  virtual bool GetSolidFill() const;
  virtual void BuildBoundaries(TkvDXFConverter* AConverter);
  virtual void BuildPatternLines();
  // Ignored here.
  virtual void SetHatchName(const UnicodeString& AValue);
  virtual void SetSolidFill(bool AValue);

  // The rule by which the boundaries fill: 0 the picture's own (what every drawing's fill has), 1 even-odd, 2 non-zero
  // winding; the values of the picture's polygon fill mode. Set where a fill must keep its own rule whatever picture
  // draws it, as an SVG fill does. Any other value counts as 0.
  uint8_t GetFillMode() const { return FFillMode; }
  void SetFillMode(uint8_t AValue) { FFillMode = AValue <= 2 ? AValue : 0; }

  TkvCADEntities GetEntType() const override;
  bool IsDrawingEntity() const override { return true; }
  // CalcBox(document, the plane box).
  TFRect GetBox() const override;
  // The line-type entity's copy; from another poly-polygon its fill mode and a copy of each of its boundary polylines
  // that exists and is not empty.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Also frees the boundary polylines.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  // The after-load sequence (see the header comment).
  void Loaded(TkvDXFConverter* AConverter) override;

protected:
  TFRect FBox;
  TkvBoundaryPolylines FBoundaryPolylines;

private:
  uint8_t FFillMode = 0;
};

class TkvCADGradientPolygon : public TkvCADPolyPolygon {
public:
  KV_DECLARE_CLASS()

  // Colours RGB (0, 0, 255) and RGB (255, 255, 255), angle 0, centred, no gradient kind.
  TkvCADGradientPolygon();

  // Colour 0 or 1; any other index answers the index colour 7 and is ignored when set.
  TkvColorCAD GetGradientColorCAD(int AIndex) const;
  void SetGradientColorCAD(int AIndex, const TkvColorCAD& AValue);
  // The RGB value of GetGradientColorCAD.
  TColor GetGradientColor(int AIndex) const;
  double GetGradientAngle() const { return FGradientAngle; }
  // The angle reduced to one turn keeping its sign; a magnitude from 2147483647 on leaves the angle unchanged.
  void SetGradientAngle(double AValue);
  bool GetGradientUseCenter() const { return FGradientUseCenter; }
  void SetGradientUseCenter(bool AValue) { FGradientUseCenter = AValue; }
  // A one-colour gradient (the file's single-colour flag) shades its first colour by the tint (0 dark .. 1 light);
  // a two-colour one (false, the default) runs between its two colours. Both are kept as the file gives them.
  bool GetGradientOneColor() const { return FGradientOneColor; }
  void SetGradientOneColor(bool AValue) { FGradientOneColor = AValue; }
  double GetGradientTint() const { return FGradientTint; }
  void SetGradientTint(double AValue) { FGradientTint = AValue; }
  TkvGradientType GetGradientType() const { return FType; }
  void SetGradientType(TkvGradientType AValue) { FType = AValue; }
  // The kind's name: empty for gtNone, "UNKNOWN" for gtOther.
  UnicodeString GetGradientName() const;
  // Trailing NUL characters are cut; an empty rest gives gtNone; otherwise the name is compared without regard to
  // case with the names "CURVED" .. "INVSPHERICAL", and no match gives gtOther.
  void SetGradientName(const UnicodeString& AValue);

  // The pattern name the fill was given (a file's group 2: "SOLID", "_SOLID", a gradient's "SOLID,_O" ...); without
  // one "GRADIENT" for a gradient kind, else the poly-polygon's name.
  UnicodeString GetHatchName() const override;
  void SetHatchName(const UnicodeString& AValue) override;
  TkvCADEntities GetEntType() const override;
  // The poly-polygon's copy; from another gradient polygon also the pattern name, colours, kind, angle, centring,
  // single-colour flag and tint.
  void AssignEntity(const TkvDXFEntity* ASource) override;

protected:
  TkvColorCAD FGradientColor[2];
  double FGradientAngle = 0;
  bool FGradientUseCenter = true;
  bool FGradientOneColor = false;
  double FGradientTint = 1.0;
  TkvGradientType FType = gtNone;
  UnicodeString FHatchName;
};

// A gradient polygon with a gradient kind.
bool IsGradientPolygon(const TkvDXFEntity* AEntity);

// One piece of a solid fill: a trapezoid with two sides parallel to the X axis, the lower from BottomLeft to
// BottomRight, the upper from TopLeft to TopRight (either may shrink to a point).
struct TkvFillTrapezoid {
  TF2DPoint BottomLeft, BottomRight, TopLeft, TopRight;
};
// The area the boundaries fill as the renderer fills it (ANonZero: by the winding rule, else by the alternate rule,
// where every boundary toggles what it covers), cut into trapezoids between the heights of the boundary points and of
// the points where edges cross; where one pair of edges bounds the area over neighbouring bands their pieces are one
// trapezoid. Points that are no finite numbers and bands thinner than 1e-12 of the area's height are left out.
// False, ATrapezoids holding the pieces made so far, when the area needs more than AMaxCount pieces or its bands
// cross too many edges.
bool FillTrapezoids(const TkvBoundaryPolylines& ABoundaries, bool ANonZero, size_t AMaxCount,
                    std::vector<TkvFillTrapezoid>& ATrapezoids);

class TkvCADCurvePolygon : public TkvCADGradientPolygon {
public:
  KV_DECLARE_CLASS()
  // The poly-polygon's attributes, "Elevation", "Extrusion", "Offset", then the "Boundaries" element of the
  // boundary data (written with the same modes). Reading "Boundaries" replaces the paths.
  KV_DECLARE_XML_PROPERTIES()

  // Empty boundary data, extrusion (0, 0, 1), identity matrix.
  TkvCADCurvePolygon();
  ~TkvCADCurvePolygon() override;

  TkvCADBoundaryData* BoundaryData() const { return FBoundaryData.get(); }
  // The paths in order, up to the first empty place (where the boundary walk stops too): what a writer writes.
  std::vector<const Tkv2DBoundaryList*> WrittenPaths() const;
  // Appends a new empty path of that boundary type; readers then add edges to it.
  Tkv2DBoundaryList* AddBoundaryList(uint8_t AFlags);
  // The path at AIndex (nil for a plain-list entry); EListError outside the path list.
  Tkv2DBoundaryList* GetBoundaryData(int AIndex) const;
  // The number of paths; -1 without boundary data.
  int BoundaryDataCount() const;
  // The last path; nil when there is none.
  Tkv2DBoundaryList* BoundaryDataLast() const;

  // Only Z is kept: (0, 0, Z).
  TFPoint GetElevation() const { return FElevation; }
  void SetElevation(const TFPoint& AValue) { FElevation = {0, 0, AValue.Z}; }
  TFPoint GetExtrusion() const override { return FExtrusion; }
  void SetExtrusion(const TFPoint& AValue) override { FExtrusion = AValue; }
  const TFMatrix& GetMatrix() const { return FMatrix; }
  // The entity's own colour; writes are ignored.
  virtual TkvColorCAD GetFillColor() const;
  virtual void SetFillColor(const TkvColorCAD& AValue);
  // (0, 0, 0); writes are ignored.
  virtual TFPoint GetOffset() const;
  virtual void SetOffset(const TFPoint& AValue);
  // The extrusion differs from (0, 0, 1) or the elevation from 0 (exact comparisons).
  virtual bool HasOwnMatrix() const;

  // What the files record of the hatching, kept for the writers (drawing does not use them): the island style
  // (DXF 75: 0 normal, 1 outermost, 2 ignore), the pattern type (DXF 76: 0 user-defined, 1 predefined, 2 custom;
  // -1 when no file gave one, and a writer derives it) and whether the hatch follows its boundary objects (DXF 71;
  // the paths list those objects' handles, Tkv2DBoundaryList::SourceHandles).
  int32_t GetIslandStyle() const { return FIslandStyle; }
  void SetIslandStyle(int32_t AValue) { FIslandStyle = AValue; }
  int32_t GetPatternType() const { return FPatternType; }
  void SetPatternType(int32_t AValue) { FPatternType = AValue; }
  bool GetAssociative() const { return FAssociative; }
  void SetAssociative(bool AValue) { FAssociative = AValue; }
  // The seed points the hatch was made from (DXF 98 and its 10/20 pairs, the DWG hatch's seed points), in the
  // hatch's plane.
  const std::vector<TF2DPoint>& GetSeedPoints() const { return FSeedPoints; }
  void SetSeedPoints(std::vector<TF2DPoint> AValue) { FSeedPoints = std::move(AValue); }
  // The entity's own line weight (millimetres, -1 by layer), kept for solid fills and patterns alike.
  double GetLineWeight() const override { return FLineWeight; }
  void SetLineWeight(double AValue) override { FLineWeight = AValue; }

  // The plane-to-world matrix: the translation by the elevation, then the extrusion's matrix; else the identity.
  void UpdateMatrix() override;
  // Frees every path.
  void ClearBoundaryData() override;
  // The boundary data's polylines, with GetSolidFill deciding which paths take part.
  void BuildBoundaries(TkvDXFConverter* AConverter) override;
  // ABox transformed by the matrix into world coordinates when a document in view mode is given, the entity has a
  // matrix of its own and ABox is valid; ABox itself otherwise (plane coordinates during an import).
  TFRect CalcBox(TkvDXFConverter* AConverter, const TFRect& ABox) const override;
  // The corners of the plane box; false for an invalid box.
  bool GetBoxPoints(TFPointProc AProc, bool AAll) const override;
  // With a matrix of its own, the iteration runs with the matrix applied first and the scales reset; the
  // document's iteration record comes back whole afterwards, also when the procedure raises.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // True unless, in import mode with the viewport cut on, the plane box transformed by the iteration's matrix lies
  // apart from the viewport rectangle.
  bool IsVisibleInViewPort(TkvDXFConverter* AConverter) const override;
  // Inserts nothing: a TkvCADBoundaryData takes the place of the boundary data held (which is freed) and true is
  // answered; anything else answers false and stays the caller's.
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // An added TkvCADBoundaryData is adopted (see InsertEntity).
  void ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction) override;
  TkvCADEntities GetEntType() const override;
  // The gradient polygon's copy; from another curve polygon also a copy of its paths, the elevation, the extrusion,
  // the matrix, the island style, the pattern type and the associativity.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Also clears the paths.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

protected:
  // Whether AChild is adopted on being added; the hatch also adopts its pattern data.
  virtual bool AdoptChild(TkvDXFEntity* AChild);

  TObjectPtr<TkvCADBoundaryData> FBoundaryData;
  TFPoint FElevation{};
  TFPoint FExtrusion{0, 0, 1};
  TFMatrix FMatrix;
  int32_t FIslandStyle = 0;
  int32_t FPatternType = -1;
  bool FAssociative = false;
  double FLineWeight = -1;
  std::vector<TF2DPoint> FSeedPoints;
};

class TkvCADHatch : public TkvCADCurvePolygon {
public:
  KV_DECLARE_CLASS()
  // The curve polygon's attributes, "PatternAngle", "PatternScale", then the "Pattrens" element of the pattern
  // data (written with no modes). Reading goes through SetPatternAngle and SetPatternScale; "Pattrens" replaces the
  // pattern.
  KV_DECLARE_XML_PROPERTIES()

  // Fill style fsCAD (no pattern change), hatch style hsSolid, no parsed lines, empty pattern data, line weight -1.
  TkvCADHatch();
  ~TkvCADHatch() override;

  TkvFillStyle GetFillStyle() const { return static_cast<TkvFillStyle>((FHatchStyles >> 8) & 0x7F); }
  // A new fill style replaces the families by those of the fill-style table (fsCAD keeps them).
  void SetFillStyle(TkvFillStyle AValue);
  // Stores the fill style without touching the pattern (readers use it).
  void SetFillStyleValue(TkvFillStyle AValue);
  TkvHatchStyle GetHatchStyle() const { return static_cast<TkvHatchStyle>(FHatchStyles & 0xFF); }
  void SetHatchStyle(TkvHatchStyle AValue);
  int32_t GetHatchStyles() const { return FHatchStyles; }

  TkvCADHatchPatternData* HatchPatternData() const { return FHatchPatternData.get(); }
  // The generated pattern segments: two points per segment, Z 0, in the hatch plane.
  const TFPointList* ParsedLines() const { return FParsedLines.get(); }
  double GetPatternAngle() const;
  double GetPatternScale() const;
  // The pattern's DoAngle (the families turn); then fill style fsCAD.
  void SetPatternAngle(double AValue);
  // Ignored below 1e-6; else fill style fsCAD, then the pattern's DoScale.
  void SetPatternScale(double AValue);
  PkvHatchPatternData AddPatternData(const TFPoint& ABasePoint, int ASign, double AAngle);
  void ClearHatchPatternData();
  // The pattern of AHatch (name, angle, scale, families) and its styles.
  void CopyHatchPatternData(const TkvCADHatch* AHatch);
  // The clock of the pattern generation's time budget (the system's when empty).
  void SetPatternClock(TkvHatchClock AClock) { FPatternClock = std::move(AClock); }

  // The pattern's name; when it is empty the gradient polygon's. Setting it names both, so that the solid fill a
  // hatch becomes keeps it.
  UnicodeString GetHatchName() const override;
  void SetHatchName(const UnicodeString& AValue) override;
  // False for every hatch; writes are ignored.
  bool GetSolidFill() const override;
  void SetSolidFill(bool AValue) override;
  bool ApplyPatternRotation(double AAngle) override;
  bool ApplyPatternScale(double AScale) override;
  // Empties the parsed lines; a fsCAD hatch generates them from its boundary polylines and box and takes the hatch
  // style the generation answers. A hatch over a budget of the generation keeps no parsed lines.
  void BuildPatternLines() override;
  double GetThickness() const override { return GetLineWeight(); }
  TkvCADEntities GetEntType() const override;
  // The curve polygon's copy; from another hatch its pattern and styles (the parsed lines are built again by the
  // after-load step).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Also clears the pattern and the parsed lines.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

protected:
  bool AdoptChild(TkvDXFEntity* AChild) override;

private:
  TObjectPtr<TkvCADHatchPatternData> FHatchPatternData;
  int32_t FHatchStyles = 0;
  std::unique_ptr<TFPointList> FParsedLines;
  TkvHatchClock FPatternClock;
};

// Registers the boundary edge and path classes and the filled-area classes in the class registry, after the
// document's (RegisterDocumentClasses); once per process, thread-safe.
void RegisterHatchClasses();
// The classes RegisterHatchClasses registers, in its order.
std::span<const TClass> HatchModelClasses();
