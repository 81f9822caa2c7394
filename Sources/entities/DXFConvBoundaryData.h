// The boundary paths of a filled area (TkvCADBoundaryData) and their turning into closed boundary polylines.
//
// The drawing formats promise neither the order nor the direction of the edges of a path. BuildPolylines chains
// each path end to end (nearest free end point within 0.005, the first of equally near edges winning), splits off
// the edges that do not connect into a new path of the same type, and emits one polyline per path. Chaining
// reorders and reverses the stored edges, and the writers then write the paths as they stand.
//
// The chaining looks its candidates up in a grid of end points, so that a path of n edges costs about n lookups
// instead of n * n comparisons; it makes exactly the choices of comparing the free end with every unchained edge.
//
// Ownership: the boundary data owns its entries: paths (Tkv2DBoundaryList, with their edges) and plain lists of
// edges (a TkvList or a platform pointer list holding Tkv2DCurve pointers; the edges are owned too). Nil places are
// allowed; the walk over the paths stops at the first of them. The boundary data is a child object of its polygon,
// not a drawing entity, and is freed through Free.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvEntity.h"
#include "entities/DXFConvBoundary.h"

// The boundary polylines of a filled area: closed point sequences in the entity's plane (places may be nil).
using TkvBoundaryPolylines = std::vector<std::unique_ptr<TF2DPointList>>;

// Bits of a path's boundary type that decide whether it takes part.
constexpr uint8_t BoundaryTypeOutermost = 0x04;  // with a solid fill, paths of type 32 and more need it
constexpr uint8_t BoundaryTypeNotUsed = 0x80;    // never takes part

// Two end points closer than this (squared distance below its square) connect.
constexpr double BoundaryJoinTolerance = 0.005;

class TkvCADBoundaryData : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()
  // The entity root's attributes, then one "Boundary" element per path (a single empty one in help mode). The
  // element itself is named "Boundaries".
  KV_DECLARE_XML_PROPERTIES()

  TkvCADBoundaryData() = default;
  ~TkvCADBoundaryData() override;

  UnicodeString GetXMLNodeName() const override { return u"Boundaries"; }

  // Appends a new empty path with AFlags as its boundary type; answers it.
  Tkv2DBoundaryList* AddBoundaryList(uint8_t AFlags);
  // Takes ownership of a path, a plain list of edges or nil, appended as an entry.
  void AddBoundaryEntry(TObject* AEntry);
  int BoundaryEntryCount() const { return static_cast<int>(FBoundaries.size()); }
  // Checked: EListError outside 0 .. BoundaryEntryCount - 1.
  TObject* GetBoundaryEntry(int AIndex) const;
  // The entry as a path; nil for a plain list or an empty place. Checked as GetBoundaryEntry.
  Tkv2DBoundaryList* GetBoundary(int AIndex) const;
  // The last entry as a path; nil when there is none.
  Tkv2DBoundaryList* GetLastBoundary() const;
  // Frees every entry (and its edges) and empties the list; with AClearCapacity the storage is released too.
  void ClearBoundaries(bool AClearCapacity = true);
  // Appends a copy of every path with at least one edge and of every plain list with at least one item of
  // ABoundaryData (as a path of type 0); other entries are dropped.
  void CopyBoundaries(const TkvCADBoundaryData* ABoundaryData);

  // Builds the boundary polylines: APolylines (when given) is emptied and gets one closed-path polyline per usable
  // path; the paths are chained, split and their edges reordered and reversed as they are emitted.
  void BuildPolylines(TkvDXFConverter* AConverter, TkvBoundaryPolylines* APolylines, bool ASolidFill);
  // False for a path without edges, a type with bit 0x80, and with ASolidFill a type of 32 or more without bit 0x04.
  static bool IsBoundaryUsable(const Tkv2DBoundaryList* APath, bool ASolidFill);

  // The entity root's copy; from other boundary data ClearBoundaries, then CopyBoundaries.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Also frees the paths.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

private:
  // Normalises the entries: plain lists become paths, foreign objects are freed, nil edges are removed and every
  // edge builds its points.
  void NormalizeEntries();
  std::vector<TObject*> FBoundaries;
};

// The order in which the edges of one path chain (see the header comment): AEnds holds the start and end point of
// every edge, in path order. AChain receives the chained edges' indexes in their new order; AUnconnected the
// indexes of the edges that do not connect, in the order they stand after chaining. For a path of no edges both
// stay empty.
void ChainBoundaryEdges(const std::vector<std::pair<TF2DPoint, TF2DPoint>>& AEnds, std::vector<int>& AChain,
                        std::vector<int>& AUnconnected);
