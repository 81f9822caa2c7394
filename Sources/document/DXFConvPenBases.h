// The pen bases: the four abstract classes between the storing bases and every drawable entity.
//
//   TkvDXFObjectEntityColor <- TkvDXFPenEntity            line-type scale
//                           <- TkvDXFObjectEntityLineType  line type (a holder) and the choice of the dash pattern
//                           <- TkvDXFCustomVertex          one defining point (GetPoint/SetPoint)
//                           <- TkvDXFPenLine               extrusion direction, line weight, Z thickness
//
// Points, lines, solids, polylines, splines, circles and arcs derive from TkvDXFPenLine; inserts and texts from
// TkvDXFCustomVertex; the viewport from TkvDXFObjectEntityLineType (its frame keeps a line type and a line weight).
//
// After a read: ResolveLinks replaces a placeholder line type by the LTYPE item it names; Loaded gives an entity
// read without a line type the document's BYLAYER and, for TkvDXFPenLine, brings the defining point from the object
// coordinates of the extrusion into world coordinates. That conversion happens once per object: the pipeline runs
// Loaded more than once (a block's contents load with every insert that loads the block), and a point already in
// world coordinates must not be converted again. A copy (AssignEntity) takes the source's state with its point.
//
// Ownership: the line-type holder and the extrusion block belong to the entity; the line type itself is shared and
// counted through the holder (DXFConvEntity.h), released in ReleaseReferences and freed with FreeOwnedParts.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>

#include "document/DXFConvEntity.h"

// A value a part made on first use must keep: any other bits than the default the part answers while it does not
// exist (so a -0 or a NaN is kept as it was set).
inline bool DiffersFromDefault(double AValue, double ADefault)
{
  return std::bit_cast<uint64_t>(AValue) != std::bit_cast<uint64_t>(ADefault);
}
inline bool DiffersFromDefault(const TFPoint& AValue, const TFPoint& ADefault)
{
  return DiffersFromDefault(AValue.X, ADefault.X) || DiffersFromDefault(AValue.Y, ADefault.Y) ||
         DiffersFromDefault(AValue.Z, ADefault.Z);
}

// A read line-type scale no line type is drawn with (below 0, 0, no number) as one that is: below 0 its size, else 1,
// noted under ARecord (rrLineTypeScale). A scale above 0 comes back as it is.
double RepairedLineTypeScale(TkvDXFConverter& AConverter, const TkvDXFEntity* ARecord, double AGiven);

// The line-type scale. The setter stores the value as given; one no line type is drawn with (below 0, 0, no number)
// is repaired by the after-load sequence (RepairReadValues), which notes it.
class TkvDXFPenEntity : public TkvDXFObjectEntityColor {
public:
  KV_DECLARE_CLASS()
  // Then "LineTypeScale".
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFPenEntity() = default;

  double GetLineTypeScale() const override { return FLineTypeScale; }
  void SetLineTypeScale(double AValue) override { FLineTypeScale = AValue; }
  // A scale below 0 becomes its size, one of 0 or no number 1, each noted (rrLineTypeScale).
  void RepairReadValues(TkvDXFConverter& AConverter) override;
  // True when the entity draws with no pattern or a solid one; false for a dashed pattern.
  bool IsOnePixelOptimisationValid() const override;

protected:
  double FLineTypeScale = 1.0;
};

// The line type, held through a counting holder; a placeholder stands there while a read has not resolved it.
class TkvDXFObjectEntityLineType : public TkvDXFPenEntity {
public:
  KV_DECLARE_CLASS()

  TkvDXFObjectEntityLineType();
  ~TkvDXFObjectEntityLineType() override;

  TkvDXFEntity* GetLineType() const override;
  // Through the holder: the new line type gains a reference, the old one loses its own. (The root's
  // ReleaseReferences calls SetLineType(nil), which drops the reference when the entity is freed.)
  void SetLineType(TkvDXFEntity* AValue) override;
  // The pattern the entity draws with: the line type's own unless the line type is named exactly "BYLAYER" (a
  // BYBLOCK line type answers its own empty pattern; the renderer resolves it through the insert); otherwise the
  // layer's; otherwise the shared solid pattern.
  TkvLines* GetLines() const override;
  // The inherited copy; from another entity with a line type also the line type.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // A placeholder line type becomes the line type it names in the document's LTYPE table (nil when there is none).
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // An entity without a line type gets the document's "BYLAYER" (when the document has one).
  void Loaded(TkvDXFConverter* AConverter) override;
  void FreeOwnedParts() override;

  // The line-type holder; nil after FreeOwnedParts.
  TkvTableItem* LineTypeItem() const
  {
    return FLineTypeItem.IsClosed() ? nullptr : const_cast<TkvTableItem*>(&FLineTypeItem);
  }

private:
  TkvTableItem FLineTypeItem;  // inside the object; closed by FreeOwnedParts
};

// One defining point: the insertion point, centre, first point or location, as each entity uses it.
class TkvDXFCustomVertex : public TkvDXFObjectEntityLineType {
public:
  KV_DECLARE_CLASS()
  // Then "Point".
  KV_DECLARE_XML_PROPERTIES()

  bool IsDrawingEntity() const override { return true; }
  // The degenerate box of the point.
  TFRect GetBox() const override;
  // The inherited copy; from another entity with a defining point also that point (through its GetPoint).
  void AssignEntity(const TkvDXFEntity* ASource) override;

  virtual TFPoint GetPoint() const { return FPoint; }
  virtual void SetPoint(const TFPoint& AValue) { FPoint = AValue; }

protected:
  TFPoint FPoint{};
};

// The extrusion direction, the line weight and the Z thickness.
//
// Two thicknesses, not to be confused: GetThickness answers the LINE WEIGHT (the pen thickness drawing code asks
// for, in millimetres or -1/-2/-3), while ZThick is the extrusion thickness along the extrusion direction (DXF
// group 39). Drawing code relies on GetThickness meaning the pen.
class TkvDXFPenLine : public TkvDXFCustomVertex {
public:
  KV_DECLARE_CLASS()
  // Then "Thickness" and "Extrusion".
  KV_DECLARE_XML_PROPERTIES()

  // Line weight -1 (by layer), no extrusion, Z thickness 0.
  TkvDXFPenLine();
  ~TkvDXFPenLine() override;

  // The stored direction, (0, 0, 1) when none is stored.
  TFPoint GetExtrusion() const override;
  // (0, 0, 1) within 1e-9 in each coordinate clears the stored direction; any other direction is stored as given
  // (not normalised).
  void SetExtrusion(const TFPoint& AValue) override;
  double GetLineWeight() const override { return FLineWeight; }
  void SetLineWeight(double AValue) override { FLineWeight = AValue; }
  // Sets the weight to ACode / 100 (ACode in hundredths of a millimetre), but only while the weight is exactly -1
  // (by layer); otherwise nothing changes.
  void SetLWeight(int ACode) override;
  // The LINE WEIGHT, not the Z thickness (see the class comment).
  double GetThickness() const override { return FLineWeight; }
  // The inherited copy; from another pen line also the Z thickness, the extrusion (none when the source has none)
  // and whether its point is in world coordinates yet.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The line-type step, then ApplyExtrusion.
  void Loaded(TkvDXFConverter* AConverter) override;
  void FreeOwnedParts() override;

  // The first time it runs on an object: with an extrusion, the point is converted from the object coordinates of
  // the extrusion into world coordinates; from then on the point counts as being in world coordinates and later
  // runs change nothing. Lines, points and solids, whose points are world coordinates already, replace it with
  // nothing.
  virtual void ApplyExtrusion();
  // A direction other than (0, 0, 1) is stored.
  virtual bool HasExtrusion() const { return FExtrusion != nullptr; }

  double GetZThick() const { return FZThick; }
  void SetZThick(double AValue) { FZThick = AValue; }
  // The point has been brought into world coordinates (ApplyExtrusion has run, or the object was copied from one
  // whose point had).
  bool IsExtrusionApplied() const { return FExtrusionApplied; }

protected:
  std::unique_ptr<TFPoint> FExtrusion;
  double FLineWeight;
  double FZThick = 0;
  bool FExtrusionApplied = false;
};
