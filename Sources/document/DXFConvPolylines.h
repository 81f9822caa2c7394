// The polyline family: TkvCADBasePolyline, the base of every entity the library turns into a computed list of points
// (polylines, splines, circles, arcs, ellipses), and the POLYLINE and LWPOLYLINE entities.
//
//   TkvDXFPenLine <- TkvCADBasePolyline <- TkvDXFPolyline <- TkvDXFLWPolyline
//                                       <- TkvDXFSpline                     (DXFConvSplines.h)
//                                       <- TkvDXFCircle <- TkvDXFArc <- TkvDXFEllipse  (DXFConvCircles.h)
//
// The stored data (vertices, control points, centre and radius...) stays as read; the after-load step computes the
// point list from it, in world coordinates, with the document's number of parts per circle and per spline span. The
// renderer draws the computed points, boxes come from them and the writers measure them. Every Loaded recomputes
// from the stored data, so a second Loaded gives the same points as the first.
//
// The after-load sequence of the family (TkvCADBasePolyline::Loaded): the layer "0" and the line type "BYLAYER" for
// an entity read without them; the entity's dash pattern takes the scale LTScale x its own x the entity's line-type
// scale for the duration of the computation and gets its own scale back afterwards (also when a step fails);
// CalcPolyPoints, AddElevationAndThickness, UpdateBox. The pen line's own after-load step (the conversion of the
// defining point from object to world coordinates) does not run: circles keep their centre in object coordinates.
//
// Thickness: a polyline with a Z thickness ends with its base points followed by as many copies raised along the
// extrusion. A thick polyline with a dashed pattern is replaced by its dash pieces first (HoldsDashPieces); the pieces are
// laid with an eighth of the library's repeat cap, passed to the pattern engine as its cap (the library setting itself
// is never changed, so other threads laying patterns meanwhile are not affected).
//
// Ownership: the point list, the piece counts, the vertices, the face indexes, the outline of wide segments and the
// LINE and ARC entities generated in import mode belong to the polyline.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvPenBases.h"
#include "foundation/kvLists.h"

class TkvDXFVertex;
class TkvDXFPolyline;

// Polyline flag bits (DXF group 70). The flags hold the file's bits as read, those no constant here names too (a
// writer writes every bit the version written holds); the library keeps its own state apart.
constexpr int32_t PolylineFlagClosed = 0x1;         // closed (a mesh: closed in M)
constexpr int32_t PolylineFlagCurveFit = 0x2;       // curve-fit vertices added
constexpr int32_t PolylineFlagSplineFit = 0x4;      // spline-fit vertices added (a mesh: smoothed by a surface)
constexpr int32_t PolylineFlag3D = 0x8;             // 3D polyline
constexpr int32_t PolylineFlagMesh = 0x10;          // 3D polygon mesh
constexpr int32_t PolylineFlagMeshClosedN = 0x20;   // mesh closed in N
constexpr int32_t PolylineFlagPolyface = 0x40;      // polyface mesh
constexpr int32_t PolylineFlagLinetypeGen = 0x80;   // the pattern runs on continuously around the vertices
constexpr int32_t PolylineFlagCrossSegments = 0x200;  // the outline of wide segments is crossed

// The piece counts of a computed point list (PointsCounts), in vertex order.
constexpr int32_t PieceCountPoint = 1;         // one point
constexpr int32_t PieceCountFace = 4;          // a polyface face: four indexes, no points
constexpr int32_t PieceCountFrameControl = -1;  // a spline frame control point: no point

// The most parts one curve of the family is divided into: a document asking for more gets this many, so that one
// circle or spline span cannot take unbounded memory.
constexpr int MaxCurveParts = 1 << 16;
// The document's parts per circle (ASpline false) or per spline span (true); the library-wide setting without a
// document or for a count below 1; at most MaxCurveParts.
int CurvePartsOf(const TkvDXFConverter* AConverter, bool ASpline);

class TkvCADBasePolyline : public TkvDXFPenLine {
public:
  KV_DECLARE_CLASS()

  TkvCADBasePolyline();
  ~TkvCADBasePolyline() override;

  TFRect GetBox() const override { return FBox; }
  int32_t GetFlags() const override { return FFlags; }
  void SetFlags(int32_t AValue) override { FFlags = AValue; }
  // With AAll, a valid box and fewer than 9 computed points: every computed point (true). Otherwise the corners of
  // the box, answering false.
  bool GetBoxPoints(TFPointProc AProc, bool AAll) const override;
  // The pen-line copy; from another member of the family also its flags.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The family's after-load sequence (see the top of the file).
  void Loaded(TkvDXFConverter* AConverter) override;
  // The inherited step, then the point list is emptied.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

  // --- New slots, in slot order ------------------------------------------------------------------------------------
  // When the entity has a Z thickness or an elevation and is not a polygon mesh: ApplyElevationAndExtrusion over the
  // computed points.
  virtual void AddElevationAndThickness();
  // Flag 0x1.
  virtual bool GetClosed() const;
  // 0 here.
  virtual double GetElevation() const;
  // False here.
  virtual bool GetIsPolygonMesh() const;
  virtual void SetClosed(bool AValue);
  // Flag 0x80.
  virtual void SetIsPLinegen(bool AValue);
  // The box of the computed points (the empty sentinel when there is none).
  virtual void UpdateBox();
  // Computes the point list; here only empties it.
  virtual void CalcPolyPoints();
  // 0 here.
  virtual double GetArea() const;
  virtual double GetLength() const;
  // False here.
  virtual bool HasWidth(bool AFull) const;

  // --- The computed points -----------------------------------------------------------------------------------------
  TFPointList& PolyPoints() const { return FPolyPoints; }
  int PointCount() const { return FPolyPoints.Count(); }
  TFPoint GetPolyPoint(int AIndex) const { return FPolyPoints.GetItem(AIndex); }

  bool GetIsPLinegen() const { return (FFlags & PolylineFlagLinetypeGen) != 0; }
  // The entity has a Z thickness.
  bool GetIsPolyZThickness() const { return FZThick != 0; }
  // Flag 0x200 (read by the outline builder of wide segments).
  bool GetMakeCrossSegments() const { return (FFlags & PolylineFlagCrossSegments) != 0; }
  // The computed points are the dash pieces of a thick dashed entity (DashThickPolyPoints): the renderer then draws
  // no second family of mesh lines.
  bool HoldsDashPieces() const { return FDashPieces; }
  bool HasCrossMeshLines() const { return !FDashPieces; }

  // Elevation and thickness over APoints: with an elevation, every point present at the start is raised by it; with
  // a Z thickness, a copy of each raised by the thickness is appended. Both offsets run along the extrusion when the
  // entity has one (HasExtrusion).
  void ApplyElevationAndExtrusion(TFPointList& APoints) const;
  // With an extrusion stored, every computed point from the object coordinates of the extrusion to world coordinates.
  void PointsToWCS();
  // With a Z thickness and a dashed pattern: the computed points become the dash pieces of the pattern laid along
  // them (ACounts: the piece counts, nil for one run), and HoldsDashPieces becomes true. The pattern is laid with an
  // eighth of the library's repeat cap.
  void DashThickPolyPoints(const TkvIntegerList* ACounts);

protected:
  // The flags first: they fill the room the pen line leaves at its end.
  int32_t FFlags = 0;
  bool FDashPieces = false;
  // Inside the object: every member of the family has one.
  mutable TFPointList FPolyPoints;
  TFRect FBox;
};

// POLYLINE: 2D and 3D polylines, polygon meshes and polyface meshes, with TkvDXFVertex children.
//
// The child list a caller sees (GetCount, GetEntity, SetEntity): the vertices, except in a document that does not
// draw all arcs as curves (AllArcsAsCurves off), where it is the LINE and ARC entities the import mode generated (none
// outside import mode). GetVertex, DeleteEntity and IndexOfEntity always address the vertices; the vertex list holds
// only objects of the exact class TkvDXFVertex.
class TkvDXFPolyline : public TkvCADBasePolyline {
public:
  KV_DECLARE_CLASS()
  // Then "GlobalWidth" (a negative value is reported and stops the read).
  KV_DECLARE_XML_PROPERTIES()
  // The vertices have no handles: the elements replace them all.
  int ReadXMLSubNodes(TkvNodeSample* ANode, IkvResultNode* AResult) override;

  TkvDXFPolyline();
  ~TkvDXFPolyline() override;

  TkvCADEntities GetEntType() const override { return cePolyline; }
  int GetCount() const override;
  TkvDXFEntity* GetEntity(int AIndex) const override;
  // Replaces child AIndex of the current child list (the old one is unlinked, not freed); on the vertex list only
  // by an object of the exact class TkvDXFVertex.
  void SetEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Unlinks vertex AIndex and answers it.
  TkvDXFEntity* DeleteEntity(int AIndex) override;
  int IndexOfEntity(const TkvDXFEntity* AEntity) const override;
  // Only an object of the exact class TkvDXFVertex (false otherwise); a 3D polyline marks it a 3D vertex first.
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Appends a vertex (InsertEntity at the end of the vertices, whichever child list GetCount counts): the old vertex
  // count, or -1.
  int AddEntity(TkvDXFEntity* AEntity) override;
  // The inherited step, then the vertices (freed when AFree).
  void Clear(bool AFree) override;
  // False for a mesh or a 3D polyline (their points ignore the extrusion); otherwise whether one is stored.
  bool HasExtrusion() const override;
  // The family copy; from another polyline also copies of its vertices (the own ones are freed), mesh counts, smooth
  // type and widths.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step; the outline, the generated entities, the face indexes and the piece counts are dropped.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

  // Z of the point.
  double GetElevation() const override { return FPoint.Z; }
  // The base step over the points, then the same over the outline of wide segments.
  void AddElevationAndThickness() override;
  // MeshM > 1 and MeshN > 1 and MeshM x MeshN computed points.
  bool GetIsPolygonMesh() const override;
  // The box of the points grown by the outline.
  void UpdateBox() override;
  // See the source: points, piece counts, face indexes, dash pieces of a thick dashed polyline, outline.
  void CalcPolyPoints() override;
  // The polygon area and the length (closed with flag 0x1) of the computed points; with a Z thickness only of the
  // first half (the base points before their raised copies).
  double GetArea() const override;
  double GetLength() const override;
  // A global, default start or default end width other than 0; with AFull also a vertex with a width (the first
  // found ends the scan).
  bool HasWidth(bool AFull) const override;

  // New slot: nothing when the document draws all arcs as curves; otherwise DoIterate of each generated entity.
  virtual void Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc);

  void SetElevation(double AValue) { FPoint.Z = AValue; }
  bool Polyline3D() const { return (FFlags & PolylineFlag3D) != 0; }
  bool GetIsMesh() const { return (FFlags & PolylineFlagMesh) != 0; }
  bool IsMeshMClosed() const { return GetClosed(); }
  bool IsMeshNClosed() const { return (FFlags & PolylineFlagMeshClosedN) != 0; }
  // Face indexes exist, the flags are exactly 0x40, and MeshM > 1 with MeshN > 0 or more than one face index.
  bool IsPolyFaceMesh() const;
  // The counts of a mesh checked against its vertices, for a file that states impossible ones. A polygon mesh whose
  // M x N is not the number of its vertices (frame control points aside) gets the M (or else the N) that holds them
  // with the other count kept, and without one it becomes the 3D polyline through them that it was drawn as. A
  // polyface mesh loses the faces that name a vertex it does not have (unlinked and freed) and gets the counts of
  // the vertices and faces it holds. Answers what was changed in words ("is a polygon mesh of ..."), empty when
  // nothing was; stated counts of 0 (left out by the file) are taken from the vertices without a word. A polygon
  // mesh without vertices whose counts are not 0 becomes an empty 3D polyline.
  UnicodeString RepairMeshCounts();

  // The vertices.
  int VertexCount() const { return FEntities ? FEntities->Count() : 0; }
  // Vertex AIndex (checked).
  TkvDXFVertex* GetVertex(int AIndex) const;
  // The vertex list itself, for the routines that append vertices (AddPolylineVertex).
  TListNotify& Vertexes() const { return *FEntities; }

  int32_t GetMeshM() const { return FExtras ? FExtras->MeshM : 0; }
  void SetMeshM(int32_t AValue);
  int32_t GetMeshN() const { return FExtras ? FExtras->MeshN : 0; }
  void SetMeshN(int32_t AValue);
  // The curve fitted to the vertices (DXF 75, the curve type of a DWG polyline): 0 none, 5 a quadratic and 6 a cubic
  // B-spline, 8 a Bezier surface. Kept as the file gives it; the vertices' flags say which are drawn.
  int32_t GetSmoothType() const { return FExtras ? FExtras->SmoothType : 0; }
  void SetSmoothType(int32_t AValue);
  // A DWG 3D polyline keeps its spline fit in one byte, the curve type: the smooth type of the fitted spline, 0 for
  // a polyline without one. Reading a non-zero byte sets the spline-fit flag and the smooth type; a smooth type
  // without the flag (no spline fitted) is not written.
  uint8_t GetDWGCurveType3D() const;
  void SetDWGCurveType3D(uint8_t AValue);
  // A polygon mesh smoothed by a surface (IsSurfaceFitMesh) holds its control frame (vertices of flag 16) and the
  // surface (vertices of flag 8): MeshM and MeshN count the surface's vertices (the file's densities, DXF 73 and 74),
  // the vertices drawn, and these the frame's (DXF 71 and 72); 0 for a mesh without a surface.
  int32_t GetControlM() const { return FExtras ? FExtras->ControlM : 0; }
  void SetControlM(int32_t AValue);
  int32_t GetControlN() const { return FExtras ? FExtras->ControlN : 0; }
  void SetControlN(int32_t AValue);
  // The surface densities (DXF 73 and 74) of a polygon mesh whose vertices are not a surface's: they count none of
  // its vertices (MeshM and MeshN do), and are kept as the file gives them; 0 otherwise.
  int32_t GetDensityM() const { return FExtras ? FExtras->DensityM : 0; }
  int32_t GetDensityN() const { return FExtras ? FExtras->DensityN : 0; }
  // A polygon mesh whose stored vertices are those of the surface fitted to it: smoothed (flag 4) by a quadratic, a
  // cubic or a Bezier surface (smooth type 5, 6 or 8). Its densities then count its vertices.
  bool IsSurfaceFitMesh() const;
  // A polygon mesh's counts as the files store them: the vertex counts M and N (DXF 71 and 72, a DWG mesh's m and n
  // vertex counts) and the surface densities (DXF 73 and 74, its m and n densities).
  struct TFileMeshCounts {
    int32_t M = 0;
    int32_t N = 0;
    int32_t DensityM = 0;
    int32_t DensityN = 0;
  };
  // Takes a file's counts (the flags and the smooth type set first): a surface-fit mesh draws its densities (each
  // given one; M or N where it gives none) with M and N its frame's; any other mesh draws M x N and keeps its
  // densities beside them.
  void SetFileMeshCounts(const TFileMeshCounts& ACounts);
  // The counts to store, the inverse of SetFileMeshCounts.
  TFileMeshCounts GetFileMeshCounts() const;
  double GetStartWidth() const { return FExtras ? FExtras->StartW : 0; }
  void SetStartWidth(double AValue);
  double GetEndWidth() const { return FExtras ? FExtras->EndW : 0; }
  void SetEndWidth(double AValue);
  double GetGlobalWidth() const { return FGlobalW; }
  void SetGlobalWidth(double AValue) { FGlobalW = AValue; }

  // The piece counts of the computed points: 1 a point, n the n points of a bulge arc, 4 a polyface face (its
  // indexes), -1 a spline frame control point. The list is made on the first call and stays the same object from
  // then on, for the polyline's life.
  TkvIntegerList* PointsCounts() const;
  // Takes the counts of AValue in place of the current ones (none for nil).
  void SetPointsCounts(std::unique_ptr<TkvIntegerList> AValue);
  // The polyface face indexes, four per face; nil until built.
  TkvIntegerList* PolyFaceVertexIndexes() const { return FExtras ? FExtras->PolyFaceVertexIndexes.get() : nullptr; }
  // The outline points of the wide segments; nil when none.
  TFPointList* Arrows() const { return FExtras ? FExtras->Arrows.get() : nullptr; }
  // Created when missing (for the outline builder).
  TFPointList& CreateArrows();
  // The outline is dropped (an outline builder that failed).
  void FreeArrows();
  // The pattern the outline builder used (not owned).
  TkvLines* ArrowsLines() const { return FExtras ? FExtras->ArrowsLines : nullptr; }
  void SetArrowsLines(TkvLines* AValue);
  // The LINE and ARC entities generated in import mode; nil when none.
  TListNotify* PolyLineEntities() const { return FExtras ? FExtras->PolyLineEntities.get() : nullptr; }

protected:
  // The points, piece counts and face indexes from the vertices (see the source).
  void BuildPolyPoints();
  // A vertex point in the polyline's computed coordinates (see the source).
  TFPoint AdjustVertexPoint(const TFPoint& APoint, bool AExtruded, const TFPoint& AExtrusion) const;
  // The outline of wide segments, when there are any: the outline builder of the complex entities
  // (TkvCreatorSegments, entities/DXFConvCreatorSegments.h) with no matrix and no pattern, and the library's
  // dotted-point limit.
  void CreateWidthSegments();

private:
  // The list GetCount, GetEntity and SetEntity address; nil when it does not exist.
  const TListNotify* CurrentList() const;
  void FreeGeneratedEntities();
  void AddGeneratedEntity(TkvDXFEntity* AEntity);
  void AddGeneratedLine(const TFPoint& AP, const TFPoint& AQ);
  void AddGeneratedArc(const TkvArcR& AArc);
  // The densities of a mesh that is not surface-fit (GetDensityM, GetDensityN).
  void SetDensities(int32_t AM, int32_t AN);
  // The piece counts emptied (the list object, when there is one, is kept).
  void ClearPointsCounts();
  // Appends one piece count.
  void AddPointsCount(int32_t AValue);

  // What most polylines leave unset (meshes, default widths, the outline of wide segments, face indexes, the
  // entities of import mode): made by the first value other than the default.
  struct TExtras {
    std::unique_ptr<TListNotify> PolyLineEntities;
    std::unique_ptr<TFPointList> Arrows;
    TkvLines* ArrowsLines = nullptr;
    std::unique_ptr<TkvIntegerList> PolyFaceVertexIndexes;
    int32_t MeshM = 0;
    int32_t MeshN = 0;
    int32_t SmoothType = 0;
    int32_t ControlM = 0;
    int32_t ControlN = 0;
    int32_t DensityM = 0;
    int32_t DensityN = 0;
    double StartW = 0;
    double EndW = 0;
  };
  TExtras& Extras();

  std::unique_ptr<TListNotify> FEntities;
  // The piece counts. Nearly every polyline has one point per vertex and nothing else, and nothing reads its counts
  // during a conversion: while no list exists, the counts are FPointPieces times PieceCountPoint, and the list is
  // made when another count comes or a reader asks for it.
  mutable std::unique_ptr<TkvIntegerList> FPointsCounts;
  std::unique_ptr<TExtras> FExtras;
  double FGlobalW = 0;
  mutable int32_t FPointPieces = 0;
};

// The load warnings of the meshes a load left with impossible counts: RepairMeshCounts of each polyline of
// ADocument's blocks, a repaired one loaded again, one warning per mesh repaired by handle (the first
// MeshRepairsNamed; the others counted in one more). Run once the load is complete.
constexpr int MeshRepairsNamed = 10;
std::vector<UnicodeString> RepairMeshCounts(TkvDXFConverter& ADocument);

// LWPOLYLINE: the polyline under another kind.
class TkvDXFLWPolyline : public TkvDXFPolyline {
public:
  KV_DECLARE_CLASS()

  TkvCADEntities GetEntType() const override { return ceLWPolyline; }
  // False when the polyline has a global or default width: it is drawn by its outline.
  bool UsesLineWeight() const override;
};
