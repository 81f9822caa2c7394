// The flat entities: compact point lists into which the plot-file and CGM readers and the mesh builder's wire
// segments collect many small polylines and filled polygons, expanded into ordinary entities on request.
//
//   TkvDXFObjectEntityColor <- TkvFlatEntity <- TkvFlatEntity2D <- TkvFlatPoly <- TkvFlatPoly3D
//                                                               <- TkvFlatHatch
//
// The points are stored in one list (pairs of singles in the 2D classes, TFPoint in TkvFlatPoly3D); the counts say
// how they are grouped:
//   - after polylines and lines: one entry per run, the number of its points (a closed polyline's first point is
//     stored again at its end and counted);
//   - after a poly-polygon (flat hatch): the number k of its non-empty boundaries, the point count of each of them,
//     then the total number of points added.
// Walks over the counts stay within the stored points: a count that does not fit ends the walk.
//
// Expansion (the sub-entity group, RebuildSubEntityGroup with the document): a flat polyline becomes lines (runs of
// two points) and LW polylines, or 3D polylines for runs with a Z other than 0; a flat hatch becomes solid
// multi-polygons with line edges. The group owns what the expansion makes; each new entity takes the flat entity's
// properties and runs the document's after-load sequence.
//
// Flat entities never get handles (SetHandle does nothing) and are never written themselves: writers write their
// sub-entity group.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "document/DXFConv.h"

class TkvFlatEntity : public TkvDXFObjectEntityColor {
public:
  KV_DECLARE_CLASS()

  // The empty box, no counts, an empty point list of TFPoints.
  TkvFlatEntity();
  ~TkvFlatEntity() override;

  bool IsDrawingEntity() const override { return true; }
  bool IsHandleRequired() const override { return false; }
  void SetHandle(uint64_t) override {}
  TFRect GetBox() const override { return FBox; }
  bool HasSubEntityGroup() const override { return true; }
  bool OwnsSubEntities() const override { return true; }
  // Explode with the document given (nothing without one).
  bool CollectSubEntities(TObject* AMessage) override;
  // The colour-entity copy; from another flat entity its box, counts and, when the point lists are of one kind, its
  // points.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step; the layer "0" when the entity has none.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The inherited step, then the counts and points are emptied.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

  // --- New slots ---------------------------------------------------------------------------------------------------
  // Takes AEntity in: a polyline of the family (TkvCADBasePolyline) as one run of its computed points, a closed one
  // with its first point again; a poly-polygon as a polygon record (see the top of the file); a line (TkvDXFLine and
  // its descendants) as a run of its two points. The colour, line weight and layer come from a polyline or a line,
  // the colour from the first poly-polygon. False, and nothing taken, for any other entity.
  virtual bool Add(const TkvDXFEntity* AEntity);
  // The entity has the flat entity's colour.
  virtual bool Accepts(const TkvDXFEntity* AEntity) const;
  // Point AIndex (Z 0 in the 2D classes); checked.
  virtual TFPoint GetXY(int AIndex) const;
  virtual void SetXY(int AIndex, const TFPoint& APoint);
  // The number of stored points; 0 here.
  virtual int PCount() const;
  // The generated entities into the sub-entity group; whether the group holds any. Nothing here.
  virtual bool Explode(TkvDXFConverter* AConverter);

  // With AMerge, when the flat entity holds points and its last point equals the first of APoints within 1e-9 per
  // coordinate, the other points continue the current run (true). Otherwise the points make a new run (false).
  bool AddSegment(const std::vector<TFPoint>& APoints, bool AMerge);
  // Starts a new run when asked or when there is none, stores the point in it and grows the box; answers the run's
  // count.
  int AddSegmentPoint(const TFPoint& APoint, bool ANewRun);
  // The last stored point; every coordinate the largest double when there is none.
  TFPoint XYLast() const;
  void SetBox(const TFRect& AValue) { FBox = AValue; }
  const TkvIntegerList& Counts() const { return *FCounts; }

protected:
  // For the classes that store another kind of point.
  explicit TkvFlatEntity(std::unique_ptr<TkvBaseList> APoints);
  // Appends a point to the list (no count, no box).
  virtual void AppendPoint(const TFPoint& APoint);
  // The colour, line weight and layer of AEntity.
  void TakeProperties(const TkvDXFEntity* AEntity);
  // Adds the run's point count to the last count (after AppendPoint of that many).
  void GrowLastRun(int ACount);

  TFRect FBox;
  std::unique_ptr<TkvIntegerList> FCounts;
  std::unique_ptr<TkvBaseList> FPoints;
};

// Points as pairs of singles.
class TkvFlatEntity2D : public TkvFlatEntity {
public:
  KV_DECLARE_CLASS()

  TkvFlatEntity2D();

  TFPoint GetXY(int AIndex) const override;
  void SetXY(int AIndex, const TFPoint& APoint) override;
  int PCount() const override;

protected:
  explicit TkvFlatEntity2D(std::unique_ptr<TkvBaseList> APoints) : TkvFlatEntity(std::move(APoints)) {}
  void AppendPoint(const TFPoint& APoint) override;
};

// The most points a flat polyline takes (Accepts).
constexpr int FlatPolyPointLimit = 0x4000;
// The most counts a flat hatch takes (Accepts).
constexpr int FlatHatchCountLimit = 4097;

class TkvFlatPoly : public TkvFlatEntity2D {
public:
  KV_DECLARE_CLASS()

  TkvFlatPoly() = default;

  TkvCADEntities GetEntType() const override { return ceFlatPoly; }
  double GetLineWeight() const override { return FLineWeight; }
  void SetLineWeight(double AValue) override { FLineWeight = AValue; }
  // The line weight.
  double GetThickness() const override { return FLineWeight; }
  // The flat entity's copy; from another flat polyline also the line weight.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The base test, a polyline of the family, fewer than FlatPolyPointLimit points together, and, when points are
  // held, the same line weight.
  bool Accepts(const TkvDXFEntity* AEntity) const override;
  // Per run of n points: n = 2 a line, n of 3 or more an LW polyline, or a 3D polyline when a point has a Z other
  // than 0; a run below 2 points gives nothing.
  bool Explode(TkvDXFConverter* AConverter) override;

protected:
  explicit TkvFlatPoly(std::unique_ptr<TkvBaseList> APoints) : TkvFlatEntity2D(std::move(APoints)) {}

  double FLineWeight = -1;
};

// Points as TFPoints.
class TkvFlatPoly3D : public TkvFlatPoly {
public:
  KV_DECLARE_CLASS()

  TkvFlatPoly3D();

  TkvCADEntities GetEntType() const override { return ceFlatPoly3D; }
  TFPoint GetXY(int AIndex) const override;
  void SetXY(int AIndex, const TFPoint& APoint) override;
  int PCount() const override;

protected:
  void AppendPoint(const TFPoint& APoint) override;
};

class TkvFlatHatch : public TkvFlatEntity2D {
public:
  KV_DECLARE_CLASS()

  TkvCADEntities GetEntType() const override { return ceFlatHatch; }
  // The base test, a poly-polygon, and fewer than FlatHatchCountLimit counts together with its boundaries.
  bool Accepts(const TkvDXFEntity* AEntity) const override;
  // Per stored polygon a solid multi-polygon: one path (type 1) per boundary, of line edges from each point to the
  // next and back to the first, fill colour the flat hatch's colour.
  bool Explode(TkvDXFConverter* AConverter) override;
  // Calls AProc for each stored polygon in order with the index of its first point and the point counts of its
  // boundaries (per polygon the counts hold k, the k boundary counts and the polygon's total). A k of 0 or less ends
  // the walk, and so does a polygon whose counts do not fit in the list, a negative boundary count, or boundaries that
  // pass the end of the points: counts from a file never reach past the data.
  void ForEachPolygon(const std::function<void(int AFirstPoint, const std::vector<int>& ASizes)>& AProc) const;
};
